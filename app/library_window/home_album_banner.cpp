#include "library_window/home_album_banner.h"

#include "library_window/banner_artwork.h"
#include "library_window/banner_shadow.h"
#include "library_window/play_album.h"

#include "kit/artwork_slot.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/focus_visibility.h"
#include "kit/gui_executor.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "library/clock_text.h"
#include "model/app_model.h"
#include "reader/accessible_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMargins>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sorvalind {

namespace {

QColor colourOf(const AlbumBannerTint& tint, double alpha = 1.0) {
    return QColor::fromRgbF(float(tint.red), float(tint.green), float(tint.blue), float(alpha));
}

} // namespace

// Card changes take half a second, eased in and out.
constexpr int kFadeMilliseconds = 500;

// The cover square: the cover fitted in, or the placeholder note, on a faint
// rounded fill; a button that opens the album by a click, Space or Return. A
// cover that arrives may fade in.
class BannerCover final : public QAbstractButton {
public:
    explicit BannerCover(QWidget* parent) : QAbstractButton(parent), fade_(new QVariantAnimation(this)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        fade_->setDuration(kFadeMilliseconds);
        fade_->setEasingCurve(QEasingCurve::InOutQuad);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
    }

    void setImage(const QImage& image, bool fadeIn) {
        const bool arrived = image_.isNull() && !image.isNull();
        image_ = image;
        fade_->stop();
        opacity_ = 1;
        if (arrived && fadeIn) {
            opacity_ = 0;
            fade_->start();
        }
        update();
    }
    const QImage& image() const noexcept { return image_; }
    double opacity() const noexcept { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(square, 8, 8);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        painter.fillPath(clip, fill);
        painter.setClipPath(clip);
        if (opacity_ < 1 || image_.isNull()) {
            const int side = std::min(44, width() / 2);
            const QPixmap note = symbolPixmap(QStringLiteral("music.note"), QSize(side, side),
                                              palette().color(QPalette::WindowText), devicePixelRatioF());
            painter.setOpacity(image_.isNull() ? 1.0 : 1.0 - opacity_);
            painter.drawPixmap(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), note,
                               QRectF(note.rect()));
        }
        if (!image_.isNull()) {
            // Already fitted to this size: drawn pixel for pixel.
            const QSizeF drawn = QSizeF(image_.size()) / image_.devicePixelRatio();
            painter.setOpacity(opacity_);
            painter.drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                              image_);
        }
        if (hasFocus()) {
            painter.setOpacity(1);
            painter.setClipping(false);
            paintFocusRing(painter, square, 8, palette().color(QPalette::WindowText));
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QImage image_;
    double opacity_ = 1;
    QVariantAnimation* fade_;
};

// The card as it was, laid over the new one and fading out.
class BannerCrossFade final : public QWidget {
public:
    explicit BannerCrossFade(QWidget* parent) : QWidget(parent), fade_(new QVariantAnimation(this)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        fade_->setDuration(kFadeMilliseconds);
        fade_->setEasingCurve(QEasingCurve::InOutQuad);
        fade_->setStartValue(1.0);
        fade_->setEndValue(0.0);
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
        connect(fade_, &QVariantAnimation::finished, this, [this] {
            hide();
            before_ = QPixmap();
        });
    }

    void start(QPixmap before) {
        before_ = std::move(before);
        opacity_ = 1;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        fade_->stop();
        fade_->start();
    }
    void stop() {
        fade_->stop();
        hide();
        before_ = QPixmap();
    }
    bool running() const { return fade_->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (before_.isNull()) return;
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, before_);
    }

private:
    QPixmap before_;
    double opacity_ = 1;
    QVariantAnimation* fade_;
};

namespace {

// One page dot: a capsule, long for the selected album. A plain button that
// Tab reaches and Space presses; the selected one says so to a screen
// reader.
class PageDot final : public QAbstractButton {
public:
    explicit PageDot(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(26, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (chosen_) chosen_();
        });
    }
    void setAlbum(bool selected, const QString& name, std::function<void()> chosen) {
        chosen_ = std::move(chosen);
        const QString label = QStringLiteral("Show ") + name;
        if (accessibleName() != label) {
            setAccessibleName(label);
            setPlainToolTip(this, label);
        }
        if (selected == selected_) return;
        selected_ = selected;
        update();
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    bool selected() const noexcept { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(selected_ ? 1.0f : 0.35f);
        const double w = selected_ ? 22 : 7;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF((width() - w) / 2, (height() - 7) / 2.0, w, 7), 3.5, 3.5);
        if (hasFocus())
            paintFocusRing(painter, QRectF((width() - w) / 2 - 4, (height() - 7) / 2.0 - 4, w + 8, 15), 7.5,
                           palette().color(QPalette::WindowText));
    }

private:
    bool selected_ = false;
    std::function<void()> chosen_;
};

// A dot reads as a button that is selected or not.
class PageDotAccessible final : public QAccessibleWidget {
public:
    explicit PageDotAccessible(PageDot* dot) : QAccessibleWidget(dot, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const PageDot*>(widget())->selected();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled()) {
            static_cast<PageDot*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* pageDotAccessible(const QString&, QObject* object) {
    if (auto* dot = dynamic_cast<PageDot*>(object)) return new PageDotAccessible(dot);
    return nullptr;
}

QToolButton* slideButton(const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(11, 11));
    button->setAccessibleName(label);
    setPlainToolTip(button, label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString bannerMetadata(const Album& album) {
    QStringList parts;
    if (album.year) parts << QString::number(*album.year);
    if (album.songCount)
        parts << QString::number(*album.songCount) +
                     (*album.songCount == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
    if (album.duration) parts << QString::fromStdString(clockText(*album.duration));
    return parts.join(QStringLiteral(" · "));
}

HomeAlbumBanner::HomeAlbumBanner(std::shared_ptr<AppModel> model, Executor& executor, Executor& tintWorker,
                                 QWidget* parent)
    : QWidget(parent), model_(model), adapter_(new ModelAdapter(this)), rotation_(executor, [this] {
          if (auto shared = model_.lock()) shared->moveFeaturedAlbum(+1);
      }) {
    artwork_ = std::make_unique<BannerArtwork>(model->artwork(), artworkClient(*model), tintWorker,
                                               guiExecutor(), [this] { artworkChanged(); });
    static const bool dotsAccessible = (QAccessible::installFactory(pageDotAccessible), true);
    Q_UNUSED(dotsAccessible);
    setObjectName(QStringLiteral("featuredBanner"));
    setAccessibleName(QStringLiteral("Featured albums"));
    setAttribute(Qt::WA_Hover);

    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(24, 24, 24, 24);
    outer_->setSpacing(20);
    albumRow_ = new QHBoxLayout;
    cover_ = new BannerCover(this);
    connect(cover_, &QAbstractButton::clicked, this, [this] { open(); });
    albumRow_->addWidget(cover_, 0, Qt::AlignVCenter);
    textColumn_ = new QVBoxLayout;
    textColumn_->setSpacing(8);
    textColumn_->addStretch(1);
    // One line each, cut with an ellipsis rather than widening the card.
    caption_ = new ElidedTextLabel(1, this);
    caption_->setText(QStringLiteral("FROM YOUR COLLECTION"));
    // At most two lines: a long name never pushes the actions off the card.
    name_ = new ElidedTextLabel(2, this);
    name_->setMinimumScale(0.75);
    artist_ = new ElidedTextLabel(1, this);
    metadata_ = plainLabel(QString(), this);
    applyTextStyle(metadata_, TextStyle::callout);
    for (QWidget* label : std::initializer_list<QWidget*>{caption_, name_, artist_})
        textColumn_->addWidget(label);
    nameReserve_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    textColumn_->addSpacerItem(nameReserve_);
    textColumn_->addWidget(metadata_);

    actions_ = new QWidget(this);
    auto* actionsLayout = new QHBoxLayout(actions_);
    actionsLayout->setContentsMargins(0, 8, 0, 0);
    actionsLayout->setSpacing(12);
    play_ = new QPushButton(QStringLiteral("Play Album"), actions_);
    applyTextStyle(play_, TextStyle::callout, QFont::DemiBold);
    play_->setCursor(Qt::PointingHandCursor);
    view_ = new QPushButton(QStringLiteral("View Album"), actions_);
    view_->setFlat(true);
    view_->setCursor(Qt::PointingHandCursor);
    actionsLayout->addWidget(play_);
    actionsLayout->addWidget(view_);
    actionsLayout->addStretch(1);
    textColumn_->addWidget(actions_);
    textColumn_->addStretch(1);
    albumRow_->addLayout(textColumn_, 1);
    outer_->addLayout(albumRow_, 1);

    // The page dots, then the slideshow buttons at the far end of their row
    // or, on a stacked card, of a row of their own under the dots.
    controls_ = new QVBoxLayout;
    controls_->setSpacing(6);
    dotsRow_ = new QHBoxLayout;
    dotsRow_->setSpacing(6);
    dotsLayout_ = new QHBoxLayout;
    dotsLayout_->setSpacing(0);
    dotsRow_->addLayout(dotsLayout_);
    dotsRow_->addStretch(1);
    controls_->addLayout(dotsRow_);
    slidesRow_ = new QHBoxLayout;
    slidesRow_->addStretch(1);
    controls_->addLayout(slidesRow_);
    slides_ = new QWidget(this);
    auto* slidesLayout = new QHBoxLayout(slides_);
    slidesLayout->setContentsMargins(0, 0, 0, 0);
    slidesLayout->setSpacing(6);
    refresh_ = slideButton(QStringLiteral("Refresh featured albums"), slides_);
    previous_ = slideButton(QStringLiteral("Previous album"), slides_);
    pause_ = slideButton(QStringLiteral("Pause slideshow"), slides_);
    next_ = slideButton(QStringLiteral("Next album"), slides_);
    for (QToolButton* button : {refresh_, previous_, pause_, next_})
        slidesLayout->addWidget(button);
    outer_->addLayout(controls_);
    crossFade_ = new BannerCrossFade(this);

    connect(play_, &QPushButton::clicked, this, [this] { play(); });
    connect(view_, &QPushButton::clicked, this, [this] { open(); });
    connect(refresh_, &QToolButton::clicked, this, [this] {
        if (auto shared = model_.lock()) shared->refreshFeaturedAlbums();
    });
    connect(previous_, &QToolButton::clicked, this, [this] {
        if (auto shared = model_.lock()) shared->moveFeaturedAlbum(-1);
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (auto shared = model_.lock()) shared->moveFeaturedAlbum(+1);
    });
    connect(pause_, &QToolButton::clicked, this, [this] {
        paused_ = !paused_;
        applyColours();
        refreshRotation();
    });

    // The keyboard's focus is the one with a ring: a click on "Play Album"
    // leaves the button focused, but the slideshow is the pointer's to hold.
    const auto refreshFocus = [this] {
        const QWidget* focus = QApplication::focusWidget();
        const bool focused = focusRingsShown() && focus && (focus == this || isAncestorOf(focus));
        if (focused == focused_) return;
        focused_ = focused;
        refreshRotation();
    };
    connect(qApp, &QApplication::focusChanged, this, refreshFocus);
    connect(FocusVisibility::instance(), &FocusVisibility::changed, this, refreshFocus);
    active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setActive(state == Qt::ApplicationActive); });
    adapter_->watch(model->featuredAlbums(), [this] { refresh(); });
    adapter_->watch(model->connected(), [this] { refresh(); });
    adapter_->watch(model->isOffline(), [this] { refresh(); });
    layout_ = bannerLayout(width());
    applyLayout();
    refresh();
}

HomeAlbumBanner::~HomeAlbumBanner() {
    // The widget's own teardown moves the focus out of the card, and the
    // application reports that after this class's part is gone.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(FocusVisibility::instance(), nullptr, this, nullptr);
}

bool HomeAlbumBanner::isCrossFading() const {
    return crossFade_->running();
}

QImage HomeAlbumBanner::coverImage() const {
    return cover_->image();
}

double HomeAlbumBanner::coverOpacity() const {
    return cover_->opacity();
}

QWidget* HomeAlbumBanner::cover() const {
    return cover_;
}

bool HomeAlbumBanner::rotating() const noexcept {
    const auto model = model_.lock();
    const std::size_t count = model ? model->featuredAlbums().value().albums.size() : 0;
    return isRotating({count, paused_, hovering_, focused_, reduceMotion_, playing_, active_, shown_});
}

void HomeAlbumBanner::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    pause_->setVisible(album_ && !reduceMotion_ && dots_.size() > 1);
    refreshRotation();
}

void HomeAlbumBanner::setActive(bool active) {
    active_ = active;
    refreshRotation();
}

AlbumBannerTint HomeAlbumBanner::tint() const {
    if (!album_ || !album_->coverArt) return AlbumBannerTint::fallback();
    return artwork_->tint(*album_->coverArt).value_or(AlbumBannerTint::fallback());
}

void HomeAlbumBanner::refresh() {
    auto model = model_.lock();
    if (!model) return;
    const FeaturedAlbums& featured = model->featuredAlbums().value();
    const Album* selected = featured.selected();
    const bool changed = album_ && selected && album_->id != selected->id;
    if (changed && !reduceMotion_ && isVisible()) startCrossFade();
    album_ = selected ? std::optional<Album>(*selected) : std::nullopt;
    // The request first: showing the card starts the fetch.
    artwork_->setRequest(bannerArtworkRequest(featured.albums, artworkConnected(*model)));
    setVisible(album_.has_value());
    refreshCover(false);
    if (album_) {
        name_->setText(QString::fromStdString(album_->name));
        reserveNameLines();
        artist_->setText(QString::fromStdString(album_->artist.value_or("Unknown Artist")));
        setPlainText(metadata_, bannerMetadata(*album_));
        cover_->setAccessibleName(QStringLiteral("Open ") + QString::fromStdString(album_->name));
        // The actions' names are what they show; which album they act on is
        // told beside it, as the slideshow may have moved since it was read.
        const QString which = QString::fromStdString(album_->name) + QStringLiteral(" by ") + artist_->text();
        updateAccessibleDescription(*play_, which);
        updateAccessibleDescription(*view_, which);
    }
    const bool several = featured.albums.size() > 1;
    previous_->setVisible(several);
    next_->setVisible(several);
    pause_->setVisible(several && !reduceMotion_);
    rebuildDots();
    applyColours();
    refreshRotation();
}

void HomeAlbumBanner::rebuildDots() {
    auto model = model_.lock();
    const std::vector<Album> none;
    const FeaturedAlbums* featured = model ? &model->featuredAlbums().value() : nullptr;
    const std::vector<Album>& albums = featured ? featured->albums : none;
    // The dots stay while the count does, so that one the keyboard is on
    // keeps the focus as the slideshow moves on.
    while (dots_.size() > albums.size()) {
        delete dots_.back();
        dots_.pop_back();
    }
    while (dots_.size() < albums.size()) {
        auto* dot = new PageDot(this);
        // Tab reaches the dots after the album's actions, as they read.
        QWidget::setTabOrder(dots_.empty() ? static_cast<QWidget*>(view_) : dots_.back(), dot);
        dotsLayout_->addWidget(dot);
        dots_.push_back(dot);
    }
    for (std::size_t at = 0; at < albums.size(); ++at)
        static_cast<PageDot*>(dots_[at])->setAlbum(featured->selectedID == albums[at].id,
                                                   QString::fromStdString(albums[at].name),
                                                   [this, id = albums[at].id] {
                                                       if (auto shared = model_.lock())
                                                           shared->selectFeaturedAlbum(id);
                                                   });
}

void HomeAlbumBanner::refreshRotation() {
    auto model = model_.lock();
    std::optional<std::string> id = model ? model->featuredAlbums().value().selectedID : std::nullopt;
    rotation_.update(std::move(id), rotating());
}

void HomeAlbumBanner::artworkChanged() {
    refreshCover(!reduceMotion_);
    applyColours();
}

void HomeAlbumBanner::refreshCover(bool fadeIn) {
    QImage image;
    if (album_ && album_->coverArt)
        image = artwork_->scaled(*album_->coverArt, layout_.cover, devicePixelRatioF());
    if (image.cacheKey() == cover_->image().cacheKey() && !image.isNull()) return;
    cover_->setImage(image, fadeIn);
    update();
}

void HomeAlbumBanner::startCrossFade() {
    // The card as it is now, covered by the new one as it fades.
    crossFade_->hide();
    QPixmap before = grab();
    crossFade_->start(std::move(before));
}

void HomeAlbumBanner::applyLayout() {
    albumRow_->setSpacing(layout_.gap);
    // A stacked card puts the cover above the texts and grows to hold its
    // rows; any other is as high as always.
    albumRow_->setDirection(layout_.stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    albumRow_->setAlignment(cover_, layout_.stacked ? Qt::AlignLeft : Qt::AlignVCenter);
    if (layout_.stacked) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setFixedHeight(300);
    }
    dotsRow_->removeWidget(slides_);
    slidesRow_->removeWidget(slides_);
    (layout_.stacked ? slidesRow_ : dotsRow_)->addWidget(slides_);
    // The rows that hold the moved ones measure them again now, not when
    // the layout next runs: the page asks the card's new minimum at once.
    controls_->invalidate();
    outer_->invalidate();
    updateGeometry();
    cover_->setFixedSize(layout_.cover, layout_.cover);
    refreshCover(false);
    QFont caption = font();
    caption.setPointSizeF(layout_.captionSize);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, layout_.captionSpacing);
    caption_->setFont(caption);
    QFont name = font();
    name.setPointSizeF(layout_.nameSize);
    name.setWeight(QFont::Bold);
    name_->setFont(name);
    applyTextStyle(artist_, layout_.narrow ? TextStyle::callout : TextStyle::title3);
    // A narrow card puts the details and actions under the album row.
    textColumn_->removeWidget(metadata_);
    textColumn_->removeWidget(actions_);
    outer_->removeWidget(metadata_);
    outer_->removeWidget(actions_);
    if (layout_.narrow) {
        outer_->insertWidget(1, metadata_);
        outer_->insertWidget(2, actions_);
    } else {
        textColumn_->insertWidget(5, metadata_);
        textColumn_->insertWidget(6, actions_);
    }
    reserveNameLines();
}

void HomeAlbumBanner::reserveNameLines() {
    // A stacked card is as high as its rows, so a name on one line would
    // pull the page under it up and a name on two push it down as the
    // slideshow turns: the room of two lines is kept under the artist.
    int reserve = 0;
    if (layout_.stacked) {
        const QFontMetrics metrics(name_->font());
        const int twoLines = accentOvershoot(name_->font()) + 2 * metrics.lineSpacing();
        const QMargins margins = outer_->contentsMargins();
        reserve = std::max(0, twoLines - name_->heightForWidth(width() - margins.left() - margins.right()));
    }
    if (nameReserve_->sizeHint().height() == reserve) return;
    nameReserve_->changeSize(0, reserve, QSizePolicy::Minimum, QSizePolicy::Fixed);
    textColumn_->invalidate();
    outer_->invalidate();
    updateGeometry();
}

void HomeAlbumBanner::applyColours() {
    const AlbumBannerTint current = tint();
    const QColor contrast = current.usesDarkText() ? QColor(Qt::black) : QColor(Qt::white);
    QPalette colours = palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        colours.setColor(role, contrast);
    setPalette(colours);
    const QColor own = colourOf(current);
    // Style sheets set again are parsed and polished again: the controls
    // keep theirs while the colours and the slideshow's state stay.
    const ColourState state{own.rgba(), contrast.rgba(), accentColor().rgba(), paused_};
    if (applied_ == state) {
        update();
        return;
    }
    applied_ = state;
    play_->setIcon(symbolIcon(QStringLiteral("play.fill"), own));
    // The keyboard's focus is a ring that takes the room of the padding, so
    // that a focused button keeps its size; on the filled button it is the
    // accent, which neither the card's colour nor its contrast can hide.
    play_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 7px;"
                       " padding: 8px 14px; } QPushButton:disabled { color: %3; }"
                       " QPushButton:focus { border: 2px solid %4; padding: 6px 12px; outline: none; }")
            .arg(own.name(), contrast.name(), own.name(), accentColor().name()));
    view_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 4px; }"
                                        " QPushButton:focus { border: 2px solid %1; border-radius: 7px;"
                                        " padding: 6px 2px; outline: none; }")
                             .arg(contrast.name()));
    QColor circle = contrast;
    circle.setAlphaF(0.12f);
    const QString circleStyle =
        QStringLiteral("QToolButton { background: rgba(%1, %2, %3, 31); border: none; border-radius: 14px; }"
                       " QToolButton:focus { border: 2px solid %4; outline: none; }")
            .arg(circle.red())
            .arg(circle.green())
            .arg(circle.blue())
            .arg(contrast.name());
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), contrast));
    previous_->setIcon(symbolIcon(QStringLiteral("chevron.left"), contrast));
    next_->setIcon(symbolIcon(QStringLiteral("chevron.right"), contrast));
    pause_->setIcon(
        symbolIcon(paused_ ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), contrast));
    const QString pauseLabel =
        paused_ ? QStringLiteral("Resume slideshow") : QStringLiteral("Pause slideshow");
    pause_->setAccessibleName(pauseLabel);
    setPlainToolTip(pause_, pauseLabel);
    for (QToolButton* button : {refresh_, previous_, pause_, next_})
        button->setStyleSheet(circleStyle);
    update();
}

void HomeAlbumBanner::open() {
    auto model = model_.lock();
    if (model && album_) model->setRoute("album:" + album_->id);
}

void HomeAlbumBanner::play() {
    auto model = model_.lock();
    if (!model || !album_ || playing_) return;
    playing_ = true;
    // A disabled button passes the keyboard on to View Album, where Space
    // would open the album: the card holds it meanwhile, and there Space
    // still plays and pauses.
    if (play_->hasFocus()) setFocus(Qt::OtherFocusReason);
    play_->setEnabled(false);
    refreshRotation();
    // The slideshow holds until the songs are handed to playback or the read
    // failed; the read completes even when the banner has gone.
    playAlbum(model, *album_, [banner = QPointer<HomeAlbumBanner>(this)] {
        if (!banner) return;
        banner->playing_ = false;
        banner->play_->setEnabled(true);
        if (banner->hasFocus()) banner->play_->setFocus(Qt::OtherFocusReason);
        banner->refreshRotation();
    });
}

bool HomeAlbumBanner::isPlayingAlbum() const noexcept {
    return playing_;
}

void HomeAlbumBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AlbumBannerTint::Gradient colours = tint().gradient();
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, colourOf(colours.start));
    gradient.setColorAt(1, colourOf(colours.end));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(card, gradient);
    if (cover_->image().isNull()) return;
    // Painted once per size, under the cover (which the card lays out).
    const qreal ratio = devicePixelRatioF();
    const QRect square = cover_->geometry();
    if (shadow_.isNull() || shadow_.devicePixelRatio() != ratio ||
        shadow_.width() != int(std::lround((square.width() + 2 * CoverShadow::margin) * ratio)))
        shadow_ = coverShadow(square.width(), ratio);
    painter.setClipPath(card);
    painter.setOpacity(cover_->opacity());
    painter.drawImage(coverShadowRect(square).topLeft(), shadow_);
}

QSize HomeAlbumBanner::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    if (!layout_.stacked) least.setWidth(std::min(least.width(), BannerLayout::stackedBelow));
    return least;
}

void HomeAlbumBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    crossFade_->stop();
    const BannerLayout next = bannerLayout(width());
    if (next == layout_) {
        reserveNameLines();
        return;
    }
    layout_ = next;
    applyLayout();
}

void HomeAlbumBanner::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    refreshRotation();
}

void HomeAlbumBanner::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    refreshRotation();
}

void HomeAlbumBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    artwork_->show();
    refreshRotation();
}

void HomeAlbumBanner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    // Off screen the card keeps no covers or colours; they come back with it.
    artwork_->hide();
    crossFade_->stop();
    refreshCover(false);
    applyColours();
    refreshRotation();
}

} // namespace sorvalind
