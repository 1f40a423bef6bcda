// The statistics page in a real library window over the loopback library,
// whose songs carry play counts: the figures and rankings the model reads
// from the store, the columns that fit, the clicks, the reload when a
// library refresh ends, and the page's other states as a person sees them.
// Screenshots go to <build>/screenshots/home/.

#include "library_window_fixture.h"

#include "kit/plain_text.h"
#include "library_window/empty_state.h"
#include "library_window/page_host.h"
#include "library_window/statistics_page.h"
#include "library_window/statistics_widgets.h"
#include "loopback/fake_library.h"
#include "platform/text/locale_number.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace sorvalind::test {
namespace {

// Song n (from 1) has n plays, the first song none reported.
void givePlayCounts(loopback::FakeSubsonicServer& server) {
    server.withLibrary([](loopback::FakeLibrary& library) {
        // The loop starts at index 1, so songs[0] gets no playCount and songs[1..n-1] get n+1
        // plays. With the 24 songs of the world below, 23 songs carry counts and the highest count
        // is 24. The first test expects exactly these figures.
        for (std::size_t n = 1; n < library.songs.size(); ++n)
            library.songs[n]["playCount"] = static_cast<int>(n + 1);
        return 0;
    });
}

// Wraps one library window on the statistics route over a world of 3 artists × 2 albums × 4 songs,
// which is 24 songs, plus one playlist. window stays null until start() succeeds, so page(),
// settle(), shoot() and metric() may only be called after it.
class StatisticsWindow {
public:
    explicit StatisticsWindow(bool playCounts)
        : world({.artists = 3,
                 .albumsPerArtist = 2,
                 .songsPerAlbum = 4,
                 .playlists = 1,
                 .songsPerPlaylist = 2}) {
        // The counts are set on the server before start() launches and connects, so the first
        // statistics read already sees them.
        if (playCounts) givePlayCounts(world.server());
    }

    // Returns false as soon as launch, connect or any wait fails or times out, so tests ASSERT on
    // it. Order matters: first the initial library load and connection must finish, then the route
    // switches to statistics and the page's own read is awaited.
    bool start(QSize size) {
        if (!world.launch() || !world.connect()) return false;
        model = world.current();
        LibraryWindowParts parts;
        // The window gets the test's one-thread worker pool and in-memory preferences, which this
        // object owns and which outlive the window only because they are declared before it.
        parts.pages.songRowWorker = &workers;
        parts.preferences = &preferences;
        window = std::make_unique<LibraryWindow>(model, world.sharedCoordinator(), parts);
        window->setPalette(accentPalette(window->palette()));
        window->resize(size);
        window->show();
        if (!waitUntil([&] {
                return !window->pageLoad().isLoading() && !model->loading().value() &&
                       model->connected().value();
            }))
            return false;
        model->setRoute("Server Statistics");
        // page() is polled in the wait below because it stays null until the page host shows a
        // StatisticsPage for the new route.
        window->render();
        if (!waitUntil([&] {
                return page() && model->statistics().value() && !model->statisticsLoading().value() &&
                       !window->pageLoad().isLoading() && !model->loading().value();
            }))
            return false;
        // A read asked for while one ran follows it: wait for both.
        for (int i = 0; i < 3; ++i) {
            settle();
            if (!waitUntil([&] { return !model->statisticsLoading().value(); })) return false;
        }
        return true;
    }

    // qobject_cast yields null while the host shows any other page, so callers check the result
    // before using it.
    StatisticsPage* page() const { return qobject_cast<StatisticsPage*>(window->pageHost()->page()); }

    void settle() {
        // Several passes let events posted while handling earlier ones, such as layout and
        // repaint, run before the test asserts on geometry or focus.
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    void shoot(const QString& name) {
        // Settling first makes the picture show the laid-out state. saveScreenshot returns an
        // empty path on failure, and the shot's name is printed with the error.
        settle();
        EXPECT_FALSE(saveScreenshot(*window, QStringLiteral("home"), name).isEmpty()) << name.toStdString();
    }

    QString metric(const char* symbol) const {
        // Metric panels are found by the name "statisticsMetric:" + symbol. A missing panel gives
        // an empty QString, so the comparison fails instead of the test crashing.
        auto* panel =
            page()->findChild<QWidget*>(QStringLiteral("statisticsMetric:") + QLatin1String(symbol));
        return panel ? panel->findChild<QLabel*>(QStringLiteral("value"))->text() : QString();
    }

    GuiModelWorld world;
    std::shared_ptr<AppModel> model;
    WorkerPool workers{1, "statistics-rows"};
    InMemoryPreferences preferences;
    std::unique_ptr<LibraryWindow> window;
};

TEST(StatisticsPage, ShowsTheServerPlayCountsAndFitsTheRankingsToTheWidth) {
    StatisticsWindow view(true);
    ASSERT_TRUE(view.start(QSize(1180, 780)));
    StatisticsPage* page = view.page();
    ASSERT_NE(page, nullptr);
    const auto& stats = *view.model->statistics().value();
    // 24 is 3 × 2 × 4 songs; 23 because givePlayCounts skips songs[0].
    EXPECT_EQ(stats.librarySongs, 24);
    EXPECT_EQ(stats.songsWithPlayCounts, 23);
    EXPECT_EQ(view.metric("music.note"), QStringLiteral("24"));
    // The expected text is formatted with the user locale and zero fraction digits, so the check
    // holds whatever locale runs the test.
    EXPECT_EQ(view.metric("play.fill").toStdString(),
              text::decimalText(static_cast<double>(stats.totalPlays), 0, 0, text::userLocaleId()));

    // The most-played song leads its card and carries its hint as tooltip.
    auto* top = page->findChild<StatisticsRowButton*>(QStringLiteral("statistics:music.note:so-24"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->toolTip(),
              plainToolTip(QStringLiteral("Play this song and continue through your top songs.")));
    EXPECT_EQ(top->findChild<QLabel*>(QStringLiteral("plays"))->text(), QStringLiteral("24 plays"));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("statisticsCard:person.2")));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("statisticsCard:square.stack")));

    auto* grid = page->findChild<StatisticsRankingGrid*>();
    ASSERT_NE(grid, nullptr);
    // The minimum column width comes from the body font's pixel size. The page's column count must
    // match statisticsRankingColumns for the grid's actual width: at least 2 at 1180 pixels wide,
    // and 1 at 780.
    const int minimum = statisticsRankingMinimum(QFontInfo(textFont(TextStyle::body)).pixelSize());
    EXPECT_EQ(page->rankingColumns(), statisticsRankingColumns(grid->width(), minimum));
    EXPECT_GE(page->rankingColumns(), 2);
    view.shoot(QStringLiteral("statistics-full"));
    view.window->resize(780, 540);
    view.settle();
    EXPECT_EQ(page->rankingColumns(), 1);
    // A taller window of the same width, scrolled to the rankings, shows
    // the cards one under the other.
    view.window->resize(780, 1200);
    view.settle();
    EXPECT_EQ(page->rankingColumns(), 1);
    auto* firstCard = page->findChild<QWidget*>(QStringLiteral("statisticsCard:person.2"));
    ASSERT_NE(firstCard, nullptr);
    QWidget* content = page->scrollArea().widget();
    // The first card's rectangle is taken in scroll-content coordinates. Each other card must
    // share its x and start below its bottom, which means one column stacked vertically.
    const QRect first(firstCard->mapTo(content, QPoint()), firstCard->size());
    for (const char* symbol : {"music.note", "square.stack"}) {
        auto* card = page->findChild<QWidget*>(QStringLiteral("statisticsCard:") + QLatin1String(symbol));
        ASSERT_NE(card, nullptr) << symbol;
        EXPECT_EQ(card->mapTo(content, QPoint()).x(), first.x()) << symbol;
        EXPECT_GT(card->mapTo(content, QPoint()).y(), first.bottom()) << symbol;
    }
    // Scrolls to 24 pixels above the first card so the screenshot shows the rankings rather than
    // the figures.
    page->scrollArea().verticalScrollBar()->setValue(first.top() - 24);
    view.shoot(QStringLiteral("statistics-one-column"));
    // The original size is restored before the click, so the row is clicked in the multi-column
    // layout.
    view.window->resize(1180, 780);
    view.settle();

    // An artist row opens the artist; the page follows the model's route.
    const auto& artist = stats.topArtists.front();
    auto* row =
        page->findChild<StatisticsRowButton*>(QString::fromStdString("statistics:person.2:" + artist.id));
    ASSERT_NE(row, nullptr);
    // The row is scrolled into view before the click so the mouse event lands on a visible widget.
    page->scrollArea().ensureWidgetVisible(row);
    view.settle();
    QTest::mouseClick(row, Qt::LeftButton);
    // std::get throws if the top artist's action is not an artist target, which fails the test.
    const auto& target = std::get<ListeningStatistics::Action::ArtistTarget>(artist.action.target);
    EXPECT_TRUE(waitUntil([&] { return view.model->route().value() == "artist:" + target.artist.id; }));
}

TEST(StatisticsPage, FiguresFollowTheLibraryWhenARefreshEnds) {
    StatisticsWindow view(true);
    ASSERT_TRUE(view.start(QSize(1180, 780)));
    // songs[0] had no play count, so giving it 1000 must raise the total by exactly 1000 once the
    // refresh ends.
    const std::int64_t before = view.model->statistics().value()->totalPlays;
    view.world.server().withLibrary([](loopback::FakeLibrary& library) {
        library.songs[0]["playCount"] = 1000;
        return 0;
    });
    view.model->refresh();
    ASSERT_TRUE(waitUntil([&] {
        const auto& stats = view.model->statistics().value();
        // Waits for both the end of syncing and the new total, since the statistics may be reread
        // only after the sync.
        return !view.model->syncing().value() && stats && stats->totalPlays == before + 1000;
    }));
    view.settle();
    // The first metric of the presentation is compared with the new play total, formatted the way
    // the page formats it.
    EXPECT_EQ(view.page()->presentation().metrics.front().value,
              text::decimalText(static_cast<double>(before + 1000), 0, 0, text::userLocaleId()));
}

TEST(StatisticsPage, AModelChangeKeepsTheKeyboardOnTheRowThatHadIt) {
    StatisticsWindow view(true);
    ASSERT_TRUE(view.start(QSize(1180, 780)));
    // The window must be active, or setFocus would not make the row the application's focus
    // widget.
    QApplication::setActiveWindow(view.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window.get()));
    StatisticsRowButton* chosen = nullptr;
    // Takes the last visible top-song row in child order; hidden rows could not hold keyboard
    // focus.
    for (auto* row : view.page()->findChildren<StatisticsRowButton*>())
        if (row->objectName().startsWith(QStringLiteral("statistics:music.note:")) && row->isVisible())
            chosen = row;
    ASSERT_NE(chosen, nullptr);
    const QString name = chosen->objectName();
    chosen->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), chosen);

    // Each read publishes its start and its end: the rows are drawn again.
    view.model->loadStatistics();
    // Both waits are needed: waiting only for the end could pass before the read even started,
    // leaving the old rows in place.
    ASSERT_TRUE(waitUntil([&] { return view.model->statisticsLoading().value(); }));
    ASSERT_TRUE(waitUntil([&] { return !view.model->statisticsLoading().value(); }));
    view.settle();
    auto* focused = qobject_cast<StatisticsRowButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    // Compared by object name, not pointer, since the rows may be rebuilt; focus must land on the
    // row with the same name.
    EXPECT_EQ(focused->objectName(), name);
    EXPECT_TRUE(focused->isVisible());
}

TEST(StatisticsPage, EmptyRecapsAndTheStatesBeforeAnyStatistics) {
    // Without play counts the page shows an unavailable recap and a dash for plays. The remaining
    // steps feed hand-made inputs straight into present(), bypassing the model.
    StatisticsWindow view(false);
    ASSERT_TRUE(view.start(QSize(1180, 780)));
    StatisticsPage* page = view.page();
    auto* recap = page->findChild<EmptyState*>(QStringLiteral("statisticsRecap"));
    ASSERT_NE(recap, nullptr);
    EXPECT_EQ(recap->title(), QStringLiteral("Listening statistics unavailable"));
    EXPECT_EQ(view.metric("play.fill"), QStringLiteral("—"));
    view.shoot(QStringLiteral("statistics-empty-unavailable"));
    view.window->resize(780, 540);
    view.shoot(QStringLiteral("statistics-empty-unavailable-small"));
    view.window->resize(1180, 780);

    // inputs() gives a copy of what the page was built from; each step changes one field and
    // presents again.
    auto in = page->inputs();
    // A positive count of songs with plays, still with no real figures, switches the recap to the
    // unwritten title.
    in.statistics->songsWithPlayCounts = 3;
    page->present(presentStatistics(in));
    EXPECT_EQ(page->findChild<EmptyState*>(QStringLiteral("statisticsRecap"))->title(),
              QStringLiteral("Your story is still unwritten"));
    view.shoot(QStringLiteral("statistics-empty-unwritten"));

    // An error while statistics still exist keeps the figures and adds a try-again button.
    in.error = "The saved library could not be read: disk I/O error.";
    page->present(presentStatistics(in));
    ASSERT_NE(page->findChild<QPushButton*>(QStringLiteral("statisticsTryAgain")), nullptr);
    view.shoot(QStringLiteral("statistics-error-with-figures"));

    // Error without statistics shows the failure state, whose description is the error text
    // itself.
    in.statistics.reset();
    page->present(presentStatistics(in));
    auto* failure = page->findChild<EmptyState*>(QStringLiteral("statisticsFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->description(), QString::fromStdString(*in.error));
    view.shoot(QStringLiteral("statistics-error"));
    view.window->resize(780, 540);
    view.shoot(QStringLiteral("statistics-error-small"));
    view.window->resize(1180, 780);

    in.error.reset();
    in.loading = true;
    page->present(presentStatistics(in));
    ASSERT_NE(page->findChild<QLabel*>(QStringLiteral("statisticsLoading")), nullptr);
    view.shoot(QStringLiteral("statistics-loading"));
    view.window->resize(780, 540);
    view.shoot(QStringLiteral("statistics-loading-small"));
    view.window->resize(1180, 780);

    // With no statistics, no error and no loading, only the load button is left.
    in.loading = false;
    page->present(presentStatistics(in));
    auto* load = page->findChild<QPushButton*>(QStringLiteral("statisticsLoad"));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->text(), QStringLiteral("Load Statistics"));
    view.shoot(QStringLiteral("statistics-load-button"));
    view.window->resize(780, 540);
    view.shoot(QStringLiteral("statistics-load-button-small"));

    // The button asks the model, whose answer the page then shows.
    load->click();
    EXPECT_TRUE(
        waitUntil([&] { return page->presentation().state == StatisticsPresentation::State::statistics; }));
}

TEST(StatisticsPage, ReadsTheStatisticsEachTimeItIsShown) {
    StatisticsWindow view(true);
    ASSERT_TRUE(view.start(QSize(1180, 780)));
    int reads = 0;
    // reads grows by one on each change to loading = true, so it counts started reads, not
    // finished ones.
    auto subscription = view.model->statisticsLoading().subscribe([&](bool loading) { reads += loading; });
    // Hiding and showing the page must start a new read even though statistics are already loaded.
    view.page()->hide();
    view.page()->show();
    EXPECT_TRUE(waitUntil([&] { return reads >= 1 && !view.model->statisticsLoading().value(); }));
}

} // namespace
} // namespace sorvalind::test
