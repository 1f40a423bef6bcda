/*
 * Shows the listening-statistics page: the constructor watches the model's statistics, error,
 * loading, connection, offline and syncing values, and each change runs `inputs()` through
 * `presentStatistics` and hands the result to `present`. `present` rebuilds only when the new
 * presentation differs from the last one. `rebuild` throws away the whole body and builds the hero
 * panel plus the part chosen by the presentation's state, keeping the keyboard on the row of the
 * same entry. Loading is asked of the model when the application shows the page, when a sync ends
 * and from the page's buttons. Clicked ranking rows go through `activate`.
 */
#include "library_window/statistics_page.h"

#include "kit/artwork_slot.h"
#include "kit/artwork_view.h"
#include "kit/elided_text.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/scroll_area_focus.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "kit/visibility_tracker.h"
#include "library_window/busy_indicator.h"
#include "library_window/empty_state.h"
#include "library_window/statistics_widgets.h"
#include "model/app_model.h"
#include "platform/text/date_time.h"
#include "platform/text/locale_number.h"
#include "reader/scroll_area.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

// Reads the std::string as UTF-8; every text the presenter supplies reaches a widget through here.
QString plainQt(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* styledLabel(const std::string& text, TextStyle style, QWidget* parent,
                    std::optional<QFont::Weight> weight = std::nullopt) {
    QLabel* label = plainLabel(plainQt(text), parent);
    applyTextStyle(label, style, weight);
    return label;
}

// The pixmap is drawn at the parent's device pixel ratio so the symbol stays sharp on high-density
// screens; the parent must therefore not be null.
QLabel* symbolLabel(const std::string& symbol, int side, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(plainQt(symbol), QSize(side, side), color, parent->devicePixelRatioF()));
    label->setFixedSize(side, side);
    return label;
}

// A symbol beside a line of text, both in the text's colour.
QWidget* symbolLine(const std::string& symbol, const std::string& text, TextStyle style, QWidget* parent,
                    bool secondary, std::optional<QFont::Weight> weight = std::nullopt) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* words = styledLabel(text, style, line, weight);
    words->setWordWrap(true);
    if (secondary) applySecondaryStyle(words);
    // Read after the secondary style is applied, so the symbol takes the text's final colour
    // rather than the default one.
    const QColor color = words->palette().color(words->foregroundRole());
    // The symbol is as tall as one line of the text; aligned to the top, it stays beside the first
    // line when the words wrap.
    const int side = QFontMetrics(words->font()).height();
    layout->addWidget(symbolLabel(symbol, side, color, line), 0, Qt::AlignTop);
    layout->addWidget(words, 1);
    // The whole line is named by its text, so it is announced as one item rather than as a picture
    // and a label.
    line->setAccessibleName(plainQt(text));
    return line;
}

} // namespace

StatisticsPage::StatisticsPage(std::shared_ptr<AppModel> model, PageChoice choice, QString title,
                               Navigation onNavigate, QWidget* parent)
    : LibraryPage(std::move(choice), std::move(title), parent), model_(std::move(model)),
      onNavigate_(std::move(onNavigate)), adapter_(new ModelAdapter(this)), scroll_(new ScrollArea(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Called once, while the scroll area is being set up and before its content widget is
    // installed below.
    leaveFocusToContent(*scroll_);
    // The content fills the viewport and paints the page's background.
    scroll_->viewport()->setAutoFillBackground(false);
    // Rows built later register their artwork here, so each cover learns whether it is scrolled
    // into view.
    tracker_ = new VisibilityTracker(*scroll_);

    // The column: at most 1100 wide plus its padding, centred.
    auto* canvas = new QWidget;
    auto* row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(canvas);
    // 1100 plus 24 on each side gives a 1148-pixel cap; once the column reaches it, the two
    // stretches of 1 share the remaining width equally, which centres the column.
    column->setMaximumWidth(1100 + 2 * 24);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(24);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    scroll_->setWidget(canvas);

    // Seeded with the current value so that the first syncing notification can tell a sync that is
    // ending from one that never ran.
    syncing_ = model_->syncing().value();
    const auto changed = [this] { present(presentStatistics(inputs())); };
    adapter_->watch(model_->statistics(), changed);
    adapter_->watch(model_->statisticsError(), changed);
    adapter_->watch(model_->statisticsLoading(), changed);
    adapter_->watch(model_->connected(), changed);
    adapter_->watch(model_->isOffline(), changed);
    // Example: `syncing_` true and the new value false gives `ended` true, so once the page shows
    // the finished state the statistics are loaded again to pick up the refreshed counts.
    adapter_->watch(model_->syncing(), [this] {
        const bool syncing = model_->syncing().value();
        const bool ended = syncing_ && !syncing;
        syncing_ = syncing;
        present(presentStatistics(inputs()));
        if (ended) model_->loadStatistics();
    });
    // `body_` is still null here, so `present` always builds the page this first time.
    present(presentStatistics(inputs()));
}

StatisticsPage::~StatisticsPage() = default;

// Takes a snapshot of every model value the presenter needs, so the presentation depends only on
// this struct.
StatisticsInputs StatisticsPage::inputs() const {
    StatisticsInputs in;
    in.statistics = model_->statistics().value();
    in.error = model_->statisticsError().value();
    in.loading = model_->statisticsLoading().value();
    in.syncing = model_->syncing().value();
    in.connected = model_->connected().value();
    in.offline = model_->isOffline().value();
    // With no API client the presenter disables the Refresh button.
    in.hasClient = model_->api() != nullptr;
    // The account line is set only when a configuration exists; without one the hero shows no
    // account.
    if (const auto& configuration = model_->configuration())
        in.account = StatisticsInputs::Account{configuration->url().host(), configuration->username()};
    in.localeId = text::userLocaleId();
    in.timeZoneId = text::userTimeZoneId();
    return in;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; only a show caused by the application itself, such as switching to this page, starts a
// load.
void StatisticsPage::showEvent(QShowEvent* event) {
    LibraryPage::showEvent(event);
    if (!event->spontaneous()) model_->loadStatistics();
}

void StatisticsPage::present(StatisticsPresentation presentation) {
    // Each input that changes asks again; the page is built anew only when
    // what it shows changed, as building it is the page's costliest step.
    if (body_ && presentation == presentation_) return;
    presentation_ = std::move(presentation);
    rebuild();
}

// Zero when no ranking grid exists: in the recap, error, loading and load-button states.
int StatisticsPage::rankingColumns() const {
    return rankings_ ? rankings_->columns() : 0;
}

// Artist and album rows navigate when a navigation callback was given; song rows, and every row
// when no callback exists, go to the model.
void StatisticsPage::activate(const ListeningStatistics::Action& action) {
    if (statisticsClick(action, static_cast<bool>(onNavigate_)) == StatisticsClick::navigate) {
        onNavigate_(action);
        return;
    }
    const auto& statistics = model_->statistics().value();
    // The model receives the current top songs so playback can continue through them; it receives
    // an empty list when no statistics are held.
    model_->activateStatistics(action, statistics ? statistics->topSongs : std::vector<Song>{});
}

void StatisticsPage::rebuild() {
    // The rows are built anew; the keyboard stays on the row of the same
    // entry, as the user sees one row whose figures changed.
    QString focusedRow;
    // Only a row button inside the current body counts; focus elsewhere on the page or in the
    // window is left alone.
    if (auto* focused = qobject_cast<StatisticsRowButton*>(QApplication::focusWidget());
        focused && body_ && body_->isAncestorOf(focused))
        focusedRow = focused->objectName();
    if (body_) {
        // Off the page at once, so nothing finds the former rows; deleted
        // later, as a click may still be running in one of them.
        column_->removeWidget(body_);
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // The grid belonged to the old body; it is set again only in the statistics state when there
    // is no recap.
    rankings_ = nullptr;
    body_ = new QWidget(column_->parentWidget());
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(buildHero());
    using State = StatisticsPresentation::State;
    switch (presentation_.state) {
    case State::statistics: {
        layout->addWidget(buildSummary());
        if (presentation_.recap) {
            auto* recap =
                new EmptyState(plainQt(presentation_.recap->symbol), plainQt(presentation_.recap->title),
                               plainQt(presentation_.recap->description), body_);
            recap->setObjectName(QStringLiteral("statisticsRecap"));
            recap->setMinimumHeight(200);
            layout->addWidget(recap);
        } else {
            std::vector<QWidget*> cards;
            for (const auto& card : presentation_.cards)
                cards.push_back(buildCard(card));
            // The card minimum scales with the body font: a 13-pixel font gives 320 pixels.
            const int minimum = statisticsRankingMinimum(QFontInfo(textFont(TextStyle::body)).pixelSize());
            rankings_ = new StatisticsRankingGrid(std::move(cards), minimum, body_);
            layout->addWidget(rankings_);
        }
        layout->addWidget(buildProvenance());
        break;
    }
    case State::error: {
        auto* failure =
            new EmptyState(plainQt(presentation_.failure->symbol), plainQt(presentation_.failure->title),
                           plainQt(presentation_.failure->description), body_);
        failure->setObjectName(QStringLiteral("statisticsFailure"));
        failure->setMinimumHeight(200);
        layout->addWidget(failure);
        layout->addWidget(loadButton(presentation_.tryAgainTitle), 0, Qt::AlignHCenter);
        break;
    }
    case State::loading: {
        auto* panel = new QWidget(body_);
        auto* box = new QVBoxLayout(panel);
        box->setContentsMargins(40, 40, 40, 40);
        box->setSpacing(8);
        auto* spinner = new BusyIndicator(plainQt(presentation_.loadingText), panel);
        box->addWidget(spinner, 0, Qt::AlignHCenter);
        QLabel* words = styledLabel(presentation_.loadingText, TextStyle::body, panel);
        words->setObjectName(QStringLiteral("statisticsLoading"));
        applySecondaryStyle(words);
        box->addWidget(words, 0, Qt::AlignHCenter);
        layout->addWidget(panel);
        break;
    }
    case State::loadButton:
        layout->addWidget(loadButton(presentation_.loadTitle), 0, Qt::AlignLeft);
        break;
    }
    // The stretch keeps the content packed at the top when it is shorter than the viewport.
    layout->addStretch(1);
    column_->addWidget(body_);
    // The body is shown first because Qt gives focus to a hidden widget only once it is shown. The
    // new row is found by its object name, the row's accessibility id, so the keyboard lands on
    // the same entry; if that entry is gone, no row takes focus.
    if (!focusedRow.isEmpty()) {
        body_->show();
        if (auto* row = body_->findChild<StatisticsRowButton*>(focusedRow))
            row->setFocus(Qt::OtherFocusReason);
    }
}

// The button is owned by `body_`, so it must be made after `body_` and is deleted with it on the
// next rebuild.
QPushButton* StatisticsPage::loadButton(const std::string& title) {
    auto* button = new QPushButton(menuText(plainQt(title)), body_);
    button->setObjectName(QStringLiteral("statisticsLoad"));
    // Clicking asks the model to load; the resulting model changes come back through the watchers
    // and rebuild the page.
    connect(button, &QPushButton::clicked, this, [this] { model_->loadStatistics(); });
    return button;
}

QWidget* StatisticsPage::buildHero() {
    const auto& hero = presentation_.hero;
    auto* panel = new RoundedPanel(RoundedPanel::Fill::heroGradient, 20, 1, body_);
    panel->setObjectName(QStringLiteral("statisticsHero"));
    // A white WindowText colour on the panel is inherited by its labels, giving white text on the
    // gradient.
    QPalette white = panel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(white);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);

    auto* badge = new QWidget(panel);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    QLabel* badgeText = styledLabel(hero.badge, TextStyle::caption, badge, QFont::Bold);
    QFont tracked = badgeText->font();
    // The badge is letter-spaced by 2 pixels; its symbol is sized from this same spaced font, so
    // the two share one line height.
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    badgeText->setFont(tracked);
    const int side = QFontMetrics(tracked).height();
    badgeRow->addWidget(symbolLabel("chart.bar.xaxis", side, Qt::white, badge));
    badgeRow->addWidget(badgeText);
    badgeRow->addStretch(1);
    layout->addWidget(badge);
    layout->addWidget(styledLabel(hero.title, TextStyle::largeTitle, panel, QFont::Bold));
    layout->addWidget(styledLabel(hero.tagline, TextStyle::title3, panel));
    if (hero.account) {
        QLabel* account = styledLabel(*hero.account, TextStyle::callout, panel);
        account->setObjectName(QStringLiteral("statisticsAccount"));
        QPalette faded = account->palette();
        // An alpha of 217 out of 255 leaves the account line about 85% opaque, fainter than the
        // title.
        faded.setColor(QPalette::WindowText, QColor(255, 255, 255, 217));
        account->setPalette(faded);
        layout->addWidget(account);
    }
    return panel;
}

// One grid column per metric, each with stretch 1 so all columns share the width equally; the
// minimum width of 10 lets the panels shrink instead of widening the page.
QWidget* StatisticsPage::buildSummary() {
    auto* grid = new QWidget(body_);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(16);
    int column = 0;
    for (const auto& metric : presentation_.metrics) {
        auto* panel = new RoundedPanel(RoundedPanel::Fill::tint, 16, 0.35, grid);
        panel->setObjectName(plainQt("statisticsMetric:" + metric.symbol));
        // A screen reader hears the value before its label, for example "1,234 Server plays".
        panel->setAccessibleName(plainQt(metric.value + " " + metric.label));
        panel->setMinimumWidth(10);
        auto* box = new QVBoxLayout(panel);
        box->setContentsMargins(20, 20, 20, 20);
        box->setSpacing(10);
        box->addWidget(symbolLabel(metric.symbol, 22, accentColor(), panel));
        QLabel* value = styledLabel(metric.value, TextStyle::title, panel, QFont::Bold);
        value->setObjectName(QStringLiteral("value"));
        QLabel* label = styledLabel(metric.label, TextStyle::callout, panel);
        label->setWordWrap(true);
        applySecondaryStyle(label);
        box->addWidget(value);
        box->addWidget(label);
        box->addStretch(1);
        layout->addWidget(panel, 0, column);
        layout->setColumnStretch(column, 1);
        ++column;
    }
    return grid;
}

// Each card shows a bold title and a secondary subtitle, then a note when its ranking is empty,
// then one button per ranked entry with 2 pixels between the rows.
QWidget* StatisticsPage::buildCard(const StatisticsPresentation::Card& card) {
    auto* panel = new RoundedPanel(RoundedPanel::Fill::tint, 16, 0.25, body_);
    panel->setObjectName(plainQt("statisticsCard:" + card.symbol));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(styledLabel(card.title, TextStyle::title2, panel, QFont::Bold));
    QLabel* subtitle = styledLabel(card.subtitle, TextStyle::callout, panel);
    applySecondaryStyle(subtitle);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    if (card.emptyNote) {
        QLabel* note = styledLabel(*card.emptyNote, TextStyle::body, panel);
        note->setWordWrap(true);
        applySecondaryStyle(note);
        layout->addWidget(note);
    }
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    for (const auto& row : card.rows)
        rows->addWidget(buildRow(card, row));
    layout->addLayout(rows);
    return panel;
}

QWidget* StatisticsPage::buildRow(const StatisticsPresentation::Card& card,
                                  const StatisticsPresentation::Row& row) {
    auto* button = new StatisticsRowButton(body_);
    button->setObjectName(plainQt(row.accessibilityId));
    setPlainToolTip(button, plainQt(row.hint));
    button->setAccessibleDescription(plainQt(row.hint));
    // Read as, for example, "Name, Subtitle, 12 plays"; the subtitle part is left out when the row
    // has none.
    button->setAccessibleName(
        plainQt(row.name + (row.subtitle ? ", " + *row.subtitle : "") + ", " + row.plays));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(14);

    QLabel* rank = styledLabel(row.rank, TextStyle::headline, button);
    const QFont digits = rank->font();
    applySecondaryStyle(rank);
    // The rank column is fixed at the width of "10" in the rank font plus 4 pixels, so the names
    // line up for ranks 1 to 10.
    rank->setFixedWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("10")) + 4);
    layout->addWidget(rank);

    auto* art = new ArtworkView(*model_, row.coverArt, 48, plainQt(card.symbol),
                                presentation_.artworkConnected, button);
    art->setFixedSize(48, 48);
    // The tracker reports whether the cover is in view, and the cover is told each time.
    tracker_->track(art, [art](bool visible) { art->setScrollVisible(visible); });
    layout->addWidget(art);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Names are elided after two lines and subtitles after one, so long titles cannot make a row
    // grow without limit.
    auto* name = new ElidedTextLabel(2, button);
    name->setText(plainQt(row.name));
    applyTextStyle(name, TextStyle::headline);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    if (row.subtitle) {
        auto* subtitle = new ElidedTextLabel(1, button);
        subtitle->setText(plainQt(*row.subtitle));
        applyTextStyle(subtitle, TextStyle::caption);
        applySecondaryStyle(subtitle);
        texts->addWidget(subtitle);
    }
    QLabel* plays = styledLabel(row.plays, TextStyle::callout, button);
    plays->setObjectName(QStringLiteral("plays"));
    applySecondaryStyle(plays);
    texts->addWidget(plays);
    layout->addLayout(texts, 1);
    layout->addWidget(symbolLabel(row.trailingSymbol, 18, accentColor(), button));

    // Every child ignores the mouse, so a press anywhere on the row reaches the button itself.
    // This must run after all children have been added, because a child added later would still
    // take clicks.
    for (QWidget* child : button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The action is copied into the handler, so the row still knows its target after
    // `presentation_` is replaced.
    const ListeningStatistics::Action action = row.action;
    connect(button, &QAbstractButton::clicked, this, [this, action] { activate(action); });
    return button;
}

// Lines with no symbol become plain wrapped callouts; lines with a symbol become symbol lines, in
// headline style for headings. A Try Again button follows the error line when one is offered, and
// the Refresh button always comes last.
QWidget* StatisticsPage::buildProvenance() {
    using Kind = StatisticsPresentation::Line::Kind;
    auto* block = new QWidget(body_);
    block->setObjectName(QStringLiteral("statisticsProvenance"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto& line : presentation_.provenance) {
        QWidget* shown = nullptr;
        if (line.symbol.empty()) {
            QLabel* words = styledLabel(line.text, TextStyle::callout, block);
            words->setWordWrap(true);
            applySecondaryStyle(words);
            shown = words;
        } else {
            shown = symbolLine(line.symbol, line.text,
                               line.kind == Kind::heading ? TextStyle::headline : TextStyle::callout, block,
                               true);
        }
        shown->setProperty("provenanceLine", true);
        layout->addWidget(shown);
        if (line.kind == Kind::error && presentation_.tryAgain) {
            auto* again = new QPushButton(menuText(plainQt(presentation_.tryAgainTitle)), block);
            again->setObjectName(QStringLiteral("statisticsTryAgain"));
            again->setEnabled(presentation_.tryAgainEnabled);
            connect(again, &QPushButton::clicked, this, [this] { model_->loadStatistics(); });
            layout->addWidget(again, 0, Qt::AlignLeft);
        }
    }
    auto* refresh = new QPushButton(menuText(plainQt(presentation_.refreshTitle)), block);
    refresh->setObjectName(QStringLiteral("statisticsRefresh"));
    refresh->setEnabled(presentation_.refreshEnabled);
    // Refresh asks the model for a full library refresh rather than a statistics load; a load then
    // follows when the sync ends, through the syncing watcher.
    connect(refresh, &QPushButton::clicked, this, [this] { model_->refresh(); });
    layout->addWidget(refresh, 0, Qt::AlignLeft);
    return block;
}

} // namespace sorvalind
