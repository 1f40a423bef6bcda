/*
 * Builds the player bar: a rounded panel holding three sections, the song (artwork, title,
 * artists, favourite, details), the transport (buttons, position slider, clocks, spinners) and the
 * volume (speaker, slider, queue button). The constructor builds the sections, then the layouts
 * that hold them, then watches the model. Every watched change reads a fresh PlayerBarState, and
 * present() applies it unless it equals the last. The controls call the given PlayerBarActions,
 * except an artist link, which goes to the model. On each resize arrange() picks the wide, compact
 * or narrow arrangement from widths computed from the sections' size hints.
 */
#include "songs/player_bar.h"

#include "songs/buffering_spinner.h"
#include "songs/panel_shadow.h"
#include "songs/position_slider.h"
#include "songs/volume_slider.h"

#include "kit/accessible_text.h"
#include "kit/artist_links.h"
#include "kit/artwork_view.h"
#include "kit/focus_home.h"
#include "kit/focus_ring.h"
#include "kit/link_area.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "kit/toggle_button.h"
#include "library/clock_text.h"
#include "model/app_model.h"
#include "model/playback_control.h"
#include "playback/playback_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvalind {
namespace {

// Room between the panel's edge, inside its shadow, and the sections, sideways and up and down.
constexpr int barHorizontalInset = 28;
constexpr int barVerticalInset = 12;
constexpr int barWideSpacing = 20;
constexpr int barCompactSpacing = 12;
// Bounds on the song and transport sections' widths in the wide arrangement; the other
// arrangements lift them.
constexpr int barSongMinimum = 170;
constexpr int barSongMaximum = 280;
constexpr int barTransportMinimum = 250;
constexpr int barTransportMaximum = 560;
// The least width counted for the song and volume slots in the wide arrangement's minimum.
constexpr int barSlotMinimum = 170;
// The fixed width of the elapsed and total clock texts.
constexpr int barClockWidth = 38;
constexpr int barArtworkSide = 48;
constexpr int barPositionSpinnerSide = 12;
// What the title keeps beside the song's fixed parts before the bar gives
// the volume a row of its own.
constexpr int barTitleLeast = 90;

// One look, used both to paint the panel and to reserve room for its shadow.
const PanelLook barLook{};

// The rounded panel the sections sit on.
class PlayerBarPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor window = palette().color(QPalette::Window);
        // lighter(104) and lighter(118) brighten by 4% and 18%: a light window gets a barely
        // lighter panel, a dark one a clearly lighter panel.
        const QColor fill = window.lightness() > 128 ? window.lighter(104) : window.lighter(118);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.10f);
        paintPanel(painter, rect() - panelShadowMargins(barLook), fill, border, barLook, devicePixelRatioF());
    }
};

template <class Button = QToolButton>
Button* barFlatButton(QWidget* parent, const QString& help, QSize frame) {
    auto* button = new Button(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    // The tooltip doubles as the accessible name; a caller may set another afterwards, as the
    // queue button does.
    button->setAccessibleName(help);
    button->setFixedSize(frame);
    // Tab focus only: clicking the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    // The style's focus on a flat button is a faint frame.
    new FocusRing(button, button, 6);
    return button;
}

// Repainting the same symbol in the same colour on every position tick
// would rebuild the icon for nothing.
void barSetSymbol(QToolButton* button, const QString& name, const QColor& color, int side) {
    // The key joins the symbol's name and the colour with its alpha, e.g. "shuffle/" followed by
    // the colour in #AARRGGBB form.
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb);
    // Same symbol and colour as last time: the icon and its size are left as they are.
    if (button->property("symbolKey").toString() == key) return;
    button->setProperty("symbolKey", key);
    button->setIcon(symbolIcon(name, color));
    button->setIconSize(QSize(side, side));
}

QString barClockText(double seconds) {
    return QString::fromStdString(clockText(seconds));
}

void elideBarText(QLabel* label) {
    const QString full = label->property("fullText").toString();
    // Elides the stored full text, not the shown one, so a label that grows gets back the letters
    // it lost; a negative width counts as zero.
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, label->width())));
}

void setBarText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    // The full text is kept in a property for later elision, and the accessible name gets it whole
    // even when the shown text is cut.
    label->setProperty("fullText", text);
    updateAccessibleName(*label, text);
    elideBarText(label);
}

} // namespace

PlayerBar::PlayerBar(const std::shared_ptr<AppModel>& model, QWidget* parent)
    : PlayerBar(model, modelPlayerBarActions(model), parent) {}

PlayerBar::PlayerBar(const std::shared_ptr<AppModel>& model, PlayerBarActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)), watch_(this) {
    setObjectName(QStringLiteral("playerBar"));
    setAccessibleName(QStringLiteral("Player"));
    panel_ = new PlayerBarPanel(this);
    // Order matters: the sections exist before the arrangements place them, the watch before the
    // first present, and arrange runs last, on size hints the presented content has set. The model
    // is dereferenced here, so it must not be null; afterwards only a weak reference is kept.
    buildSongInfo(*model);
    buildTransport();
    buildVolume();
    buildArrangements();
    watchModel(*model);
    present(readPlayerBarState(*model));
    arrange();
}

void PlayerBar::buildSongInfo(AppModel& model) {
    songInfo_ = new QWidget(panel_);
    auto* row = new QHBoxLayout(songInfo_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    artwork_ =
        new ArtworkView(model, std::nullopt, barArtworkSide, QStringLiteral("music.note"), false, songInfo_);
    coverLink_ = new LinkArea(artwork_, 5, songInfo_);
    row->addWidget(coverLink_);

    auto* column = new QVBoxLayout;
    // Room for the ring that goes round the title's words or the artist's
    // (it lies that far outside them), so that it covers no letter of the
    // line beside it.
    column->setSpacing(focusRingTextOutset);
    // The stretches above and below centre the title and artist lines vertically.
    column->addStretch(1);
    title_ = new QLabel(songInfo_);
    title_->setObjectName(QStringLiteral("playerTitle"));
    applyTextStyle(title_, TextStyle::callout, QFont::Medium);
    // Ignored width: a long title cannot widen the bar; it is elided to whatever width it gets.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Filtered for resizes, on which eventFilter elides the title again.
    title_->installEventFilter(this);
    titleLink_ = new LinkArea(title_, songInfo_);
    column->addWidget(titleLink_);
    for (LinkArea* link : {coverLink_, titleLink_})
        connect(link, &QAbstractButton::clicked, this, [this] {
            // Cover and title both open the album, only when the current song has an album link
            // and an action is set.
            if (hasAlbumLink(state_.current) && actions_.showAlbum) actions_.showAlbum(*state_.current);
        });
    // Shown only without a song, in the artists' place.
    idleLine_ = new QLabel(QStringLiteral("Choose something to play"), songInfo_);
    applyTextStyle(idleLine_, TextStyle::caption);
    applySecondaryStyle(idleLine_);
    idleLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(idleLine_);
    artists_ = new ArtistLinks(songInfo_);
    applyTextStyle(artists_, TextStyle::caption);
    connect(artists_, &ArtistLinks::artistClicked, this, [this](const QString&, int index) {
        const auto model = model_.lock();
        const auto& credits = artists_->artists();
        // The index is checked against the shown credits before use, and nothing happens once the
        // model is gone.
        if (model && index >= 0 && static_cast<std::size_t>(index) < credits.size())
            model->showArtist(credits[static_cast<std::size_t>(index)]);
    });
    column->addWidget(artists_);
    column->addStretch(1);
    row->addLayout(column, 1);

    // A ToggleButton, whose on state present() sets from the song's starred value.
    favorite_ = barFlatButton<ToggleButton>(songInfo_, QStringLiteral("Favorite"), QSize(26, 26));
    connect(favorite_, &QToolButton::clicked, this, [this] {
        if (state_.current && actions_.favorite) actions_.favorite(*state_.current);
    });
    row->addWidget(favorite_);
    details_ = barFlatButton(songInfo_, QStringLiteral("Song Details"), QSize(26, 26));
    connect(details_, &QToolButton::clicked, this, [this] {
        if (state_.current && actions_.showDetails) actions_.showDetails(*state_.current);
    });
    row->addWidget(details_);
}

void PlayerBar::buildTransport() {
    transport_ = new QWidget(panel_);
    auto* column = new QVBoxLayout(transport_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    buttonRow_ = new QWidget(transport_);
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(21);
    buttons->addStretch(1);
    // The slot reads *action at click time, so it runs whatever that member of actions_ holds
    // then; the pointer stays valid because actions_ lives as long as the bar.
    auto add = [&]<class Button>(Button*& button, const QString& help, QSize frame,
                                 const std::function<void()>* action) {
        button = barFlatButton<Button>(buttonRow_, help, frame);
        connect(button, &QToolButton::clicked, this, [action] {
            if (*action) (*action)();
        });
        buttons->addWidget(button);
    };
    add(shuffle_, QStringLiteral("Shuffle"), QSize(26, 25), &actions_.toggleShuffle);
    add(previous_, QStringLiteral("Previous track"), QSize(26, 25), &actions_.previous);
    add(playPause_, QStringLiteral("Play"), QSize(28, 25), &actions_.toggle);
    add(next_, QStringLiteral("Next track"), QSize(26, 25), &actions_.next);
    add(repeat_, QStringLiteral("Repeat: off"), QSize(26, 25), &actions_.cycleRepeat);
    buttons->addStretch(1);
    // The spinner is a child of the play button, centred on it: (28 − 16) / 2 = 6 across, (25 −
    // 16) / 2 = 4 down.
    playSpinner_ = new BufferingSpinner(16, playPause_);
    playSpinner_->move((playPause_->width() - 16) / 2, (playPause_->height() - 16) / 2);
    playSpinner_->hide();
    column->addWidget(buttonRow_);

    auto* positions = new QHBoxLayout;
    positions->setSpacing(8);
    elapsed_ = new QLabel(transport_);
    total_ = new QLabel(transport_);
    for (QLabel* text : {elapsed_, total_}) {
        applyTextStyle(text, TextStyle::caption);
        QFont font = text->font();
        // The clocks are 92% of the caption size.
        font.setPointSizeF(font.pointSizeF() * 0.92);
        text->setFont(font);
        applySecondaryStyle(text);
        // Fixed both ways, a new time on every tick asks for no new layout.
        text->setFixedSize(barClockWidth, text->fontMetrics().height());
    }
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slider_ = new PositionSlider(transport_);
    slider_->setMinimumWidth(120);
    // A seek goes to the action; the elapsed clock follows what the slider shows, through
    // shownChanged.
    connect(slider_, &PositionSlider::seekRequested, this, [this](double seconds) {
        if (actions_.seek) actions_.seek(seconds);
    });
    connect(slider_, &PositionSlider::shownChanged, this, &PlayerBar::showElapsed);
    positionSpinner_ = new BufferingSpinner(barPositionSpinnerSide, transport_);
    positionSpinner_->setToolTip(QStringLiteral("Buffering at requested position"));
    // Not transparent to the mouse, so hovering it can show its tooltip.
    positionSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The spinner's room is kept while it is hidden, so that buffering never
    // moves the slider or the clock texts, nor tips the bar into its compact
    // arrangement; the same room on the leading side keeps the slider centred
    // under the play button.
    QSizePolicy keepRoom = positionSpinner_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    positionSpinner_->setSizePolicy(keepRoom);
    // 12 + 8 = 20 on the leading side matches the spinner's 12 and the spacing before it on the
    // trailing side.
    positions->addSpacing(barPositionSpinnerSide + positions->spacing());
    positions->addWidget(elapsed_);
    positions->addWidget(slider_, 1);
    positions->addWidget(total_);
    positions->addWidget(positionSpinner_);
    column->addLayout(positions);
}

void PlayerBar::buildVolume() {
    volumeControls_ = new QWidget(panel_);
    auto* row = new QHBoxLayout(volumeControls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    speaker_ = new QLabel(volumeControls_);
    speaker_->setFixedSize(18, 18);
    row->addWidget(speaker_);
    volume_ = new VolumeSlider(volumeControls_);
    connect(volume_, &VolumeSlider::volumeWritten, this, [this](double volume) {
        if (actions_.setVolume) actions_.setVolume(volume);
    });
    row->addWidget(volume_);
    queue_ = barFlatButton(volumeControls_, QStringLiteral("Show or hide queue"), QSize(28, 28));
    // The accessible name is shorter than the tooltip.
    queue_->setAccessibleName(QStringLiteral("Queue"));
    queue_->setCheckable(true);
    // The checked background is the accent at 10% opacity.
    QColor tint = accentColor();
    tint.setAlphaF(0.1f);
    // Without a border the style draws no focus: the kit's ring shows it.
    queue_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; }"
                                         "QToolButton:checked { background: %1; }")
                              .arg(tint.name(QColor::HexArgb)));
    // A click, Space and the screen reader's toggle action all flip the
    // check; the model's value decides, the button only asks for the change.
    connect(queue_, &QToolButton::toggled, this, [this](bool presented) {
        // Equal to the model's value: this is present() setting the check, and there is nothing to
        // ask for.
        if (presented == state_.queuePresented) return;
        {
            // Otherwise the check goes back to the model's value without a signal and the action
            // asks for the change; e.g. queue closed, click: toggled(true), the check is cleared,
            // setQueuePresented(true) runs, and when the model reports true present() checks the
            // button, whose toggled(true) then returns at once.
            const QSignalBlocker quiet(queue_);
            queue_->setChecked(state_.queuePresented);
        }
        if (actions_.setQueuePresented) actions_.setQueuePresented(presented);
    });
    row->addWidget(queue_);
}

void PlayerBar::buildArrangements() {
    auto* panelLayout = new QVBoxLayout(panel_);
    const QMargins shadow = panelShadowMargins(barLook);
    // Each side leaves the shadow's margin plus the bar's inset.
    panelLayout->setContentsMargins(shadow.left() + barHorizontalInset, shadow.top() + barVerticalInset,
                                    shadow.right() + barHorizontalInset, shadow.bottom() + barVerticalInset);
    panelLayout->setSpacing(0);

    // The arrangements are layouts of the panel's, never widgets of their
    // own: a section moved into another widget would be hidden on its way,
    // and the keyboard on one of its buttons sent on to the page.
    wideLayout_ = new QHBoxLayout;
    wideLayout_->setContentsMargins(0, 0, 0, 0);
    wideLayout_->setSpacing(barWideSpacing);
    songSlot_ = new QHBoxLayout;
    songSlot_->setSpacing(0);
    volumeSlot_ = new QHBoxLayout;
    volumeSlot_->setSpacing(0);
    // In the wide arrangement the two slots share the spare width equally, with the transport
    // between them.
    wideLayout_->addLayout(songSlot_, 1);
    wideLayout_->addLayout(volumeSlot_, 1);
    panelLayout->addLayout(wideLayout_);

    compactLayout_ = new QVBoxLayout;
    compactLayout_->setContentsMargins(0, 0, 0, 0);
    compactLayout_->setSpacing(barCompactSpacing);
    compactRow_ = new QHBoxLayout;
    compactRow_->setSpacing(barWideSpacing);
    compactLayout_->addLayout(compactRow_);
    panelLayout->addLayout(compactLayout_);

    use(Arrangement::wide);
}

void PlayerBar::use(Arrangement arrangement) {
    // An unchanged arrangement leaves the layouts alone, so arrange() on every resize costs little
    // unless the arrangement changes.
    if (arrangement == arrangement_) return;
    arrangement_ = arrangement;
    const bool wide = arrangement == Arrangement::wide;
    // Each section is taken out of every layout that may hold it; removeWidget on a layout without
    // it does nothing.
    for (QWidget* section : {songInfo_, transport_, volumeControls_}) {
        wideLayout_->removeWidget(section);
        compactRow_->removeWidget(section);
        compactLayout_->removeWidget(section);
    }
    // The slots' items, the stretches and the song's and volume's widget items, are deleted;
    // deleting a layout item leaves its widget alive.
    for (QHBoxLayout* slot : {songSlot_, volumeSlot_})
        while (QLayoutItem* item = slot->takeAt(0))
            delete item;
    // Wide bounds the song to 170–280 and the transport to 250–560 pixels; compact and narrow take
    // the bounds away.
    const int songLeast = wide ? barSongMinimum : 0;
    songInfo_->setMinimumWidth(songLeast);
    songInfo_->setMaximumWidth(wide ? barSongMaximum : QWIDGETSIZE_MAX);
    transport_->setMinimumWidth(wide ? barTransportMinimum : 0);
    transport_->setMaximumWidth(wide ? barTransportMaximum : QWIDGETSIZE_MAX);
    if (wide) {
        songSlot_->addWidget(songInfo_, 1);
        // A zero stretch after the song and before the volume keeps the song at its slot's leading
        // edge and the volume at its slot's trailing edge.
        songSlot_->addStretch(0);
        // Index 1 places the transport between the song slot and the volume slot.
        wideLayout_->insertWidget(1, transport_, 1);
        volumeSlot_->addStretch(0);
        volumeSlot_->addWidget(volumeControls_);
    } else if (arrangement == Arrangement::compact) {
        compactRow_->addWidget(songInfo_, 1);
        compactRow_->addWidget(volumeControls_);
        compactLayout_->addWidget(transport_);
    } else {
        compactRow_->addWidget(songInfo_, 1);
        compactLayout_->addWidget(transport_);
        compactLayout_->addWidget(volumeControls_, 0, Qt::AlignRight);
    }
    for (QWidget* section : {songInfo_, transport_, volumeControls_})
        section->show();
    // The size hints depend on the arrangement, so the parent layout is told to ask again.
    updateGeometry();
}

void PlayerBar::watchModel(AppModel& model) {
    watch_.watch(model.queuePresented());
    watch_.watch(model.connected());
    watch_.watch(model.isOffline());
    watch_.watch(model.artists());
    // Without a controller only the app's own values are watched.
    if (PlaybackController* controller = model.playback().controller()) {
        watch_.watch(controller->queue());
        watch_.watch(controller->position());
        watch_.watch(controller->isPlaying());
        watch_.watch(controller->buffering());
        watch_.watch(controller->volume());
        // The handler does nothing; the bar rereads its whole state on modelChanged.
        watch_.watchEvents<PlaybackAvailability>(controller->availabilityChanges(),
                                                 [](const PlaybackAvailability&) {});
    }
    connect(&watch_, &ModelAdapter::modelChanged, this, [this] {
        // Every change, whichever value it came from, rebuilds the whole state; present() then
        // drops it if nothing differs.
        if (const auto model = model_.lock()) present(readPlayerBarState(*model));
    });
}

void PlayerBar::present(const PlayerBarState& state) {
    // The first call always applies, since presented_ starts out false.
    if (presented_ && state == state_) return;
    // A position tick changes the position alone: the song's part stays as
    // it is, not even repainted.
    const bool sameSong = presented_ && state.current == state_.current && state.artists == state_.artists;
    presented_ = true;
    state_ = state;
    const bool current = state.current.has_value();
    const bool linked = hasAlbumLink(state.current);
    // Without a song the bar's parts stop taking the keyboard one by one,
    // and the window takes the bar away: the focus leaves it first, once.
    if (!current) surrenderFocus(*this);

    artwork_->setId(current ? state.current->coverArt : std::nullopt);
    artwork_->setConnected(state.artworkConnected);
    const QString title =
        current ? QString::fromStdString(state.current->title) : QStringLiteral("Ready when you are");
    // Unlinked, the links are unavailable but still named, each for what it
    // shows.
    coverLink_->setLinked(linked);
    updateToolTip(*coverLink_, linked ? QStringLiteral("Show album") : QString());
    // E.g. a linked song titled "Blue" is named "Show album for Blue", an unlinked one "Artwork
    // for Blue", and the bar without a song "Artwork".
    updateAccessibleName(*coverLink_, linked    ? QStringLiteral("Show album for ") + title
                                      : current ? QStringLiteral("Artwork for ") + title
                                                : QStringLiteral("Artwork"));
    titleLink_->setLinked(linked);
    updateToolTip(*titleLink_, linked ? QStringLiteral("Show album") : QString());
    updateAccessibleName(*titleLink_, title);
    setBarText(title_, title);
    idleLine_->setVisible(!current);
    artists_->setVisible(current);
    // The artists are rebuilt only for a new song or new artist data.
    if (current && !sameSong)
        artists_->setArtists(state.artists, QString::fromStdString(state.current->artistNames()));
    favorite_->setVisible(current);
    details_->setVisible(current);

    // Without a song every transport button is disabled; next is also disabled when there is no
    // next track.
    buttonRow_->setEnabled(current);
    next_->setEnabled(state.canGoNext);
    updateToolTip(*playPause_, playPauseHelp(state.buffering, state.isPlaying));
    updateAccessibleName(*playPause_, playPauseAccessibleName(state.buffering, state.isPlaying));
    playSpinner_->setVisible(state.buffering);
    updateToolTip(*repeat_, repeatHelp(state.repeatMode));
    updateAccessibleName(*repeat_, repeatHelp(state.repeatMode));
    // Any repeat mode but off shows the button as on.
    repeat_->setOn(state.repeatMode != RepeatMode::off);
    shuffle_->setOn(state.shuffle);
    // The star is on when the song carries a starred value.
    favorite_->setOn(current && state.current->starred.has_value());

    slider_->setEnabled(current);
    slider_->showPosition(state.position, state.duration);
    // The total clock shows the duration; the elapsed one is set last, from the slider.
    total_->setText(barClockText(state.duration));
    positionSpinner_->setVisible(state.buffering);

    volume_->showVolume(state.volume);
    queue_->setChecked(state.queuePresented);
    updateAccessibleDescription(*queue_,
                                state.queuePresented ? QStringLiteral("Open") : QStringLiteral("Closed"));
    // Icons come last, since their colours depend on the state just stored.
    paintIcons();
    showElapsed();
}

void PlayerBar::paintIcons() {
    const QColor accent = accentColor();
    const QColor secondary = secondaryTextColor(palette());
    const QColor primary = palette().color(QPalette::WindowText);
    // Without a song the favourite and details symbols are left alone; those buttons are hidden
    // then.
    if (state_.current) {
        barSetSymbol(favorite_, favoriteSymbol(*state_.current), secondary, 16);
        barSetSymbol(details_, QStringLiteral("info.circle"), secondary, 16);
    }
    barSetSymbol(shuffle_, QStringLiteral("shuffle"), state_.shuffle ? accent : secondary, 16);
    barSetSymbol(previous_, QStringLiteral("backward.end.fill"), primary, 16);
    // Under the spinner the symbol keeps its place but is not drawn.
    barSetSymbol(playPause_, playPauseSymbol(state_.isPlaying), state_.buffering ? Qt::transparent : primary,
                 20);
    barSetSymbol(next_, QStringLiteral("forward.end.fill"), primary, 16);
    barSetSymbol(repeat_, repeatSymbol(state_.repeatMode),
                 state_.repeatMode == RepeatMode::off ? secondary : accent, 16);
    const QString speaker = speakerSymbol(state_.volume);
    // The speaker is a label, so it keeps its own symbol key; its accessible name follows, "Sound
    // off" only at volume 0.
    if (speaker_->property("symbolKey").toString() != speaker) {
        speaker_->setProperty("symbolKey", speaker);
        speaker_->setPixmap(symbolPixmap(speaker, QSize(18, 18), secondary, devicePixelRatioF()));
        speaker_->setAccessibleName(state_.volume == 0 ? QStringLiteral("Sound off")
                                                       : QStringLiteral("Sound on"));
    }
    barSetSymbol(queue_, QStringLiteral("list.bullet"), state_.queuePresented ? accent : secondary, 16);
}

void PlayerBar::showElapsed() {
    elapsed_->setText(barClockText(slider_->shownSeconds()));
}

int PlayerBar::wideMinimumWidth() const {
    const QMargins shadow = panelShadowMargins(barLook);
    // Shadow, both insets and each section at the greater of its bound and its hint, with two
    // spacings; with small hints that is the shadow margins plus 56 + 170 + 20 + 250 + 20 + 170 =
    // 686.
    return shadow.left() + shadow.right() + 2 * barHorizontalInset +
           std::max({barSongMinimum, barSlotMinimum, songInfo_->minimumSizeHint().width()}) + barWideSpacing +
           std::max(barTransportMinimum, transport_->minimumSizeHint().width()) + barWideSpacing +
           std::max(barSlotMinimum, volumeControls_->minimumSizeHint().width());
}

int PlayerBar::compactMinimumWidth() const {
    const QMargins shadow = panelShadowMargins(barLook);
    // The top row must fit the song with 90 pixels for its title, a spacing and the volume; the
    // transport row below must fit as well.
    const int top = songInfo_->minimumSizeHint().width() + barTitleLeast + barWideSpacing +
                    volumeControls_->minimumSizeHint().width();
    return shadow.left() + shadow.right() + 2 * barHorizontalInset +
           std::max(top, transport_->minimumSizeHint().width());
}

int PlayerBar::narrowMinimumWidth() const {
    const QMargins shadow = panelShadowMargins(barLook);
    // Each section on its own row: the widest of the song with its title room, the transport and
    // the volume.
    return shadow.left() + shadow.right() + 2 * barHorizontalInset +
           std::max({songInfo_->minimumSizeHint().width() + barTitleLeast,
                     transport_->minimumSizeHint().width(), volumeControls_->minimumSizeHint().width()});
}

QRect PlayerBar::panelRect() const {
    const QMargins shadow = panelShadowMargins(barLook);
    // The panel is at most maximumPanelWidth plus its shadow and is centred: a bar 2000 wide with
    // a 1200 limit puts the panel at x = 400.
    const int widest = maximumPanelWidth + shadow.left() + shadow.right();
    const int panelWidth = std::min(width(), widest);
    return {(width() - panelWidth) / 2, 0, panelWidth, height()};
}

QSize PlayerBar::sizeHint() const {
    const QSize panel = panel_->sizeHint();
    // At least the wide minimum, so a layout that grants the hint gets the wide arrangement.
    return {std::max(panel.width(), wideMinimumWidth()), panel.height()};
}

QSize PlayerBar::minimumSizeHint() const {
    // The least width is the narrow arrangement's.
    return {narrowMinimumWidth(), panel_->sizeHint().height()};
}

void PlayerBar::arrange() {
    // The widest arrangement that fits wins, wide before compact before narrow.
    use(width() >= wideMinimumWidth()      ? Arrangement::wide
        : width() >= compactMinimumWidth() ? Arrangement::compact
                                           : Arrangement::narrow);
    // Placed after use(), so the panel takes the new arrangement at its new rect.
    panel_->setGeometry(panelRect());
}

void PlayerBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void PlayerBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons' colours come from the palette; barSetSymbol's key includes the colour, so only
    // icons whose colour changed are rebuilt.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) paintIcons();
}

bool PlayerBar::eventFilter(QObject* watched, QEvent* event) {
    // A resized title is elided again to its new width.
    if (watched == title_ && event->type() == QEvent::Resize) elideBarText(title_);
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvalind
