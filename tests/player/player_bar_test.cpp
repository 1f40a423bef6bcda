// The player bar: what it shows for each playback state, and what its
// controls send.

#include "player_bar_fixture.h"

#include "songs/buffering_spinner.h"
#include "songs/position_slider.h"
#include "songs/volume_slider.h"

#include "kit/artist_links.h"
#include "kit/artwork_view.h"
#include "kit/link_area.h"
#include "kit/text_styles.h"
#include "playback/playback_controller.h"
#include "support/widgets/gui_wait.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QKeySequence>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvalind::test {
namespace {

// A wheel turn over `target`; true when the target kept it. Qt hands an
// event that a widget leaves on to the widgets behind only when it came
// from the desktop, which a test cannot send, so the verdict is read here.
bool wheelKept(QWidget* target, QPoint angleDelta) {
    // The empty pixel delta leaves only the angle delta, so the target sees a plain notched wheel;
    // the final false says the scrolling is not inverted.
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre), {}, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    // An event starts out accepted, so false here means the target's handler ignored it.
    return wheel.isAccepted();
}

QString symbolOf(const QToolButton* button) {
    // The key holds a symbol name, optionally followed by a slash and a colour; section 0 keeps
    // only the name, so "pause.fill/<colour>" gives "pause.fill", and a key without a slash comes
    // back whole.
    return button->property("symbolKey").toString().section(QLatin1Char('/'), 0, 0);
}

// A default-constructed state means no current song.
TEST_F(PlayerBarTest, NothingCurrentShowsTheIdleTextsAndDisablesTheTransport) {
    auto bar = makeBar();
    bar->present(PlayerBarState{});
    bar->show();

    EXPECT_EQ(bar->title()->text(), "Ready when you are");
    EXPECT_TRUE(bar->idleLine()->isVisible());
    EXPECT_EQ(bar->idleLine()->text(), "Choose something to play");
    EXPECT_FALSE(bar->artists()->isVisible());
    EXPECT_FALSE(bar->favoriteButton()->isVisible());
    EXPECT_FALSE(bar->detailsButton()->isVisible());
    EXPECT_FALSE(bar->buttonRow()->isEnabled());
    EXPECT_FALSE(bar->positionSlider()->isEnabled());
    EXPECT_EQ(bar->elapsedText()->text(), "0:00");
    EXPECT_EQ(bar->totalText()->text(), "0:00");
    // Even with nothing playing, the slider keeps a range of one second in milliseconds rather
    // than zero.
    EXPECT_EQ(bar->positionSlider()->maximum(), 1000);
    // Without a song, the artwork has no name for a screen reader to read.
    EXPECT_TRUE(bar->artwork()->accessibleName().isEmpty());

    // With no song, clicks on the artwork and the title must not ask for any album.
    QTest::mouseClick(bar->artwork(), Qt::LeftButton);
    QTest::mouseClick(bar->title(), Qt::LeftButton);
    EXPECT_TRUE(calls_.albums.empty());
}

// The empty album id must behave like a missing one, so only a non-empty id makes the artwork and
// the title into links.
TEST_F(PlayerBarTest, ArtworkAndTitleLeadToTheAlbumOnlyWithAnAlbum) {
    struct Case {
        const char* name;
        std::optional<std::string> albumId;
        bool linked;
    };
    for (const Case& c : {Case{"missing", std::nullopt, false}, Case{"empty", std::string(), false},
                          Case{"present", std::string("al-1"), true}}) {
        SCOPED_TRACE(c.name);
        calls_ = {};
        auto bar = makeBar();
        bar->present(playingState(c.albumId));
        bar->show();
        EXPECT_EQ(bar->title()->text(), "Northern Lights");
        EXPECT_TRUE(bar->favoriteButton()->isVisible());
        EXPECT_TRUE(bar->detailsButton()->isVisible());
        EXPECT_EQ(bar->detailsButton()->toolTip(), "Song Details");
        EXPECT_EQ(bar->coverLink()->accessibleName(), c.linked
                                                          ? QStringLiteral("Show album for Northern Lights")
                                                          : QStringLiteral("Artwork for Northern Lights"));
        // The title only gets a tooltip when it leads somewhere.
        EXPECT_EQ(bar->titleLink()->toolTip(), c.linked ? QStringLiteral("Show album") : QString());
        QTest::mouseClick(bar->artwork(), Qt::LeftButton);
        QTest::mouseClick(bar->title(), Qt::LeftButton);
        // One album request per click, one on the artwork and one on the title, so a linked song
        // records two.
        EXPECT_EQ(calls_.albums.size(), c.linked ? 2U : 0U);
    }
}

// A zero duration still gives the slider the one-second floor, but unlike the idle bar the slider
// stays enabled because a song is current.
TEST_F(PlayerBarTest, AnUnknownDurationStillGivesTheSliderOneSecond) {
    auto bar = makeBar();
    PlayerBarState state = playingState();
    state.duration = 0;
    state.position = 0;
    bar->present(state);
    EXPECT_EQ(bar->positionSlider()->maximum(), 1000);
    EXPECT_EQ(bar->totalText()->text(), "0:00");
    EXPECT_TRUE(bar->positionSlider()->isEnabled());
}

// playingState() stands one minute into a five-minute song, and the slider counts in milliseconds,
// so 150000 is 2:30.
TEST_F(PlayerBarTest, ADragShowsTheThumbAndSeeksOnceOnRelease) {
    auto bar = makeBar();
    bar->present(playingState());
    bar->show();
    PositionSlider* slider = bar->positionSlider();
    EXPECT_EQ(bar->elapsedText()->text(), "1:00");

    // Holding the slider down stands in for a grab, and the positions that follow are the drag.
    slider->setSliderDown(true);
    slider->setSliderPosition(120000);
    slider->setSliderPosition(150000);
    // The controller moves on meanwhile; the drag keeps the thumb.
    PlayerBarState later = playingState();
    later.position = 61;
    bar->present(later);
    // The clock shows where the thumb is being dragged (2:30), not the controller's 61 seconds.
    EXPECT_EQ(bar->elapsedText()->text(), "2:30");
    EXPECT_EQ(slider->value(), 150000);
    EXPECT_TRUE(calls_.seeks.empty());

    // Releasing commits the drag once, in seconds: 150000 ms / 1000 = 150.
    slider->setSliderDown(false);
    EXPECT_EQ(calls_.seeks, std::vector<double>{150.0});
    // Back to the controller's position, without an echo.
    later.position = 150;
    bar->present(later);
    EXPECT_EQ(bar->elapsedText()->text(), "2:30");
    // The seek was already sent, so presenting the controller's matching position must not produce
    // a second one.
    EXPECT_EQ(calls_.seeks.size(), 1U);
}

TEST_F(PlayerBarTest, AClickOnTheGrooveSeeksOnceWhereItLands) {
    auto bar = makeBar();
    bar->present(playingState());
    bar->show();
    PositionSlider* slider = bar->positionSlider();
    // Three quarters of the width should land near 0.75 × 300 s = 225 s; the 15 s tolerance covers
    // the groove margins around the track.
    const QPoint spot(slider->width() * 3 / 4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, spot);
    // A press alone does not seek; only the release does.
    EXPECT_TRUE(calls_.seeks.empty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, spot);
    ASSERT_EQ(calls_.seeks.size(), 1U);
    EXPECT_NEAR(calls_.seeks[0], 225.0, 15.0);
    // The seek is exactly the slider's own value converted from milliseconds to seconds, so what
    // is sent matches what is shown.
    EXPECT_DOUBLE_EQ(calls_.seeks[0], slider->value() / 1000.0);
}

// From 60 s, the arrows step 5 s (65 or 55) and the page keys step 30 s (90 or 30), each sending a
// single seek straight away.
TEST_F(PlayerBarTest, AKeyOrPageStepSeeksAtOnce) {
    struct Case {
        Qt::Key key;
        double expected;
    };
    for (const Case& c : {Case{Qt::Key_Right, 65}, Case{Qt::Key_Left, 55}, Case{Qt::Key_PageUp, 90},
                          Case{Qt::Key_PageDown, 30}}) {
        SCOPED_TRACE(c.key);
        calls_ = {};
        auto bar = makeBar();
        bar->present(playingState());
        bar->show();
        QTest::keyClick(bar->positionSlider(), c.key);
        EXPECT_EQ(calls_.seeks, std::vector<double>{c.expected});
    }
}

// The song moves on under the keyboard (from one minute to 1:20 of five)
// while the slider shows it untold: every step of the keys, with or
// without Shift or Ctrl, goes from 1:20, where the thumb and the clock
// stand and what a reader reads, not from where the keyboard arrived.
TEST_F(PlayerBarTest, AKeyStepUnderTheKeyboardGoesFromThePlayingPosition) {
    auto bar = makeBar();
    bar->present(playingState());
    // Keyboard focus only sticks once the window is active, so the test waits for that before
    // focusing the slider.
    bar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
    PositionSlider* slider = bar->positionSlider();
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    PlayerBarState moved = playingState();
    moved.position = 80;
    struct Case {
        Qt::Key key;
        double expected;
    };
    // The arrows step 5 s and the page keys 30 s from 80 s; Home goes to 0 and End to the 300 s
    // duration.
    const Case cases[] = {{Qt::Key_Right, 85}, {Qt::Key_Left, 75},    {Qt::Key_Up, 85},
                          {Qt::Key_Down, 75},  {Qt::Key_PageUp, 110}, {Qt::Key_PageDown, 50},
                          {Qt::Key_Home, 0},   {Qt::Key_End, 300}};
    // Every modifier is expected to give the same steps as none.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier)})
        for (const Case& c : cases) {
            SCOPED_TRACE(QKeySequence(c.key | modifiers).toString().toStdString());
            calls_ = {};
            // Where the keyboard arrived, then the song moving on.
            bar->present(playingState());
            bar->present(moved);
            ASSERT_EQ(bar->elapsedText()->text(), QStringLiteral("1:20"));
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(slider);
            // The accessible value is read both as clock text and as 80 seconds, so a reader hears
            // the position the key will step from.
            EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("1:20"));
            EXPECT_DOUBLE_EQ(read->valueInterface()->currentValue().toDouble(), 80);
            QTest::keyClick(slider, c.key, modifiers);
            EXPECT_EQ(calls_.seeks, std::vector<double>{c.expected});
            // After the key, the slider holds the target at once in milliseconds, for example 85 s
            // as 85000.
            EXPECT_EQ(slider->value(), int(c.expected * 1000));
            // A thumb still lagging behind the value would mean the key left a drag half done.
            EXPECT_EQ(slider->sliderPosition(), slider->value());
        }
}

TEST_F(PlayerBarTest, TheWheelOverThePositionNeverSeeksAndIsLeftToThePage) {
    auto bar = makeBar();
    bar->present(playingState());
    bar->show();
    // The wheel is never kept, whatever its direction, so it can scroll the page instead.
    for (const QPoint delta : {QPoint(0, -120), QPoint(0, 120), QPoint(120, 0)})
        EXPECT_FALSE(wheelKept(bar->positionSlider(), delta));
    EXPECT_TRUE(calls_.seeks.empty());
    // 60000 ms is the one minute that playingState() set, untouched by the wheel.
    EXPECT_EQ(bar->positionSlider()->value(), 60000);
}

TEST_F(PlayerBarTest, ADragThatEndsByHidingOrDisablingSendsNoSeek) {
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        calls_ = {};
        auto bar = makeBar();
        bar->present(playingState());
        bar->show();
        PositionSlider* slider = bar->positionSlider();
        slider->setSliderDown(true);
        slider->setSliderPosition(150000);
        // Hiding the bar, or presenting the idle state that disables the slider, must cancel the
        // drag in progress.
        if (hide)
            bar->hide();
        else
            bar->present(PlayerBarState{});
        // The drag must already be over, so that the later release has nothing to commit.
        EXPECT_FALSE(slider->seeking());
        EXPECT_FALSE(slider->isSliderDown());
        slider->setSliderDown(false);
        EXPECT_TRUE(calls_.seeks.empty());
    }
}

TEST_F(PlayerBarTest, BufferingHidesThePlaySymbolUnderASpinnerAndStillToggles) {
    struct Case {
        bool buffering;
        bool playing;
        const char* help;
        const char* name;
    };
    // While buffering, the help text and the name say that audio is loading, but the symbol still
    // follows the playing flag.
    for (const Case& c : {Case{true, true, "Loading audio… Click to pause or resume", "Loading audio"},
                          Case{false, true, "Pause", "Pause"}, Case{false, false, "Play", "Play"}}) {
        SCOPED_TRACE(c.help);
        calls_ = {};
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.buffering = c.buffering;
        state.isPlaying = c.playing;
        bar->present(state);
        bar->show();
        EXPECT_EQ(bar->playPauseButton()->toolTip(), QString::fromUtf8(c.help));
        EXPECT_EQ(bar->playPauseButton()->accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(symbolOf(bar->playPauseButton()), c.playing ? "pause.fill" : "play.fill");
        // The buffering state shows two spinners, one over the play button and one by the
        // position.
        EXPECT_EQ(bar->playPauseSpinner()->isVisible(), c.buffering);
        EXPECT_EQ(bar->positionSpinner()->isVisible(), c.buffering);
        EXPECT_EQ(bar->positionSpinner()->toolTip(), "Buffering at requested position");
        EXPECT_FALSE(bar->playPauseSpinner()->animating());
        QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
        // Even while buffering, a click sends exactly one toggle.
        EXPECT_EQ(calls_.calls, std::vector<std::string>{"toggle"});
    }
}

// Where `widget` sits in `bar`.
QRect placeIn(const QWidget* bar, const QWidget* widget) {
    // Maps the widget's origin into the bar's coordinates and keeps its size.
    return {widget->mapTo(bar, QPoint()), widget->size()};
}

TEST_F(PlayerBarTest, BufferingMovesNeitherTheSliderNorTheClockTexts) {
    struct Case {
        const char* name;
        int width;
        bool wide;
    };
    // A throwaway bar is built only to learn its wide minimum, so that one case can sit exactly on
    // the threshold.
    auto probe = makeBar();
    const int narrowestWide = probe->wideMinimumWidth();
    probe.reset();
    for (const Case& c : {Case{"wide", 1000, true}, Case{"narrowest wide", narrowestWide, true},
                          Case{"compact", 590, false}}) {
        SCOPED_TRACE(c.name);
        auto bar = makeBar(c.width);
        PlayerBarState still = playingState();
        PlayerBarState loading = still;
        loading.buffering = true;
        // The time row's places, as text that a failure can show.
        auto places = [&] {
            // Pending layout runs first, so the geometry read afterwards is current.
            processEvents();
            std::string text;
            const std::vector<const QWidget*> row{bar->elapsedText(), bar->positionSlider(),
                                                  bar->totalText()};
            for (const QWidget* part : row) {
                const QRect place = placeIn(bar.get(), part);
                // Each widget is written as left..right, so a failing comparison prints where the
                // row moved.
                text += std::to_string(place.left()) + ".." + std::to_string(place.right()) + " ";
            }
            return text;
        };
        bar->present(still);
        const std::string before = places();
        const QRect total = placeIn(bar.get(), bar->totalText());
        const QRect slider = placeIn(bar.get(), bar->positionSlider());
        EXPECT_EQ(bar->isWide(), c.wide);
        bar->present(loading);
        // Showing the spinner must not shift the clock texts or the slider.
        EXPECT_EQ(places(), before);
        EXPECT_EQ(bar->isWide(), c.wide);
        // The spinner must not raise the width at which the bar turns wide.
        EXPECT_EQ(bar->wideMinimumWidth(), narrowestWide);
        // The spinner follows the total text inside the transport section.
        const QRect spinner = placeIn(bar.get(), bar->positionSpinner());
        EXPECT_TRUE(bar->positionSpinner()->isVisible());
        // The spinner sits to the right of the total time and stays inside the transport section.
        EXPECT_GT(spinner.left(), total.right());
        EXPECT_TRUE(placeIn(bar.get(), bar->transportSection()).contains(spinner));
        bar->present(still);
        EXPECT_EQ(places(), before);
        // The slider stays centred under the play button.
        EXPECT_NEAR(slider.center().x(), placeIn(bar.get(), bar->playPauseButton()).center().x(), 1);
    }
}

TEST_F(PlayerBarTest, RepeatShowsItsModeInSymbolColourAndHelp) {
    struct Case {
        RepeatMode mode;
        const char* symbol;
        const char* help;
        bool accent;
    };
    // Both all and one use the accent colour; only one changes the symbol.
    for (const Case& c : {Case{RepeatMode::off, "repeat", "Repeat: off", false},
                          Case{RepeatMode::all, "repeat", "Repeat: all", true},
                          Case{RepeatMode::one, "repeat.1", "Repeat: one", true}}) {
        SCOPED_TRACE(c.help);
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.repeatMode = c.mode;
        bar->present(state);
        EXPECT_EQ(symbolOf(bar->repeatButton()), c.symbol);
        EXPECT_EQ(bar->repeatButton()->toolTip(), c.help);
        // Everything after the first slash is the colour, compared against the accent written as
        // hexadecimal ARGB.
        const QString colour =
            bar->repeatButton()->property("symbolKey").toString().section(QLatin1Char('/'), 1);
        EXPECT_EQ(colour == accentColor().name(QColor::HexArgb), c.accent);
    }
}

TEST_F(PlayerBarTest, NextIsDisabledWithoutANextSongAndTheButtonsCallTheController) {
    auto bar = makeBar();
    PlayerBarState state = playingState();
    state.canGoNext = false;
    bar->present(state);
    bar->show();
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    // Next is disabled, so only five of the six clicks reach the controller; favourite and details
    // carry the song id.
    for (QToolButton* button : {bar->shuffleButton(), bar->previousButton(), bar->nextButton(),
                                bar->repeatButton(), bar->favoriteButton(), bar->detailsButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls_.calls, (std::vector<std::string>{"toggleShuffle", "previous", "cycleRepeat",
                                                      "favorite s-1", "details s-1"}));
}

TEST_F(PlayerBarTest, TheQueueToggleAsksForTheOtherStateAndSaysWhichItIs) {
    for (const bool presented : {false, true}) {
        calls_ = {};
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.queuePresented = presented;
        bar->present(state);
        bar->show();
        EXPECT_EQ(bar->queueToggle()->accessibleName(), "Queue");
        EXPECT_EQ(bar->queueToggle()->toolTip(), "Show or hide queue");
        EXPECT_EQ(bar->queueToggle()->accessibleDescription(), presented ? "Open" : "Closed");
        QTest::mouseClick(bar->queueToggle(), Qt::LeftButton);
        // A click asks the model for the opposite of the presented state rather than flipping the
        // button itself.
        EXPECT_EQ(calls_.queue, std::vector<bool>{!presented});
        // Until the model answers, the toggle shows the model's value.
        EXPECT_EQ(bar->queueToggle()->isChecked(), presented);
        // The keyboard and the screen reader's action ask the same.
        QTest::keyClick(bar->queueToggle(), Qt::Key_Space);
        QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(bar->queueToggle());
        ASSERT_NE(toggle, nullptr);
        ASSERT_NE(toggle->actionInterface(), nullptr);
        ASSERT_TRUE(
            toggle->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // All three requests ask for the same value, because the checked state has not changed in
        // between.
        EXPECT_EQ(calls_.queue, (std::vector<bool>{!presented, !presented, !presented}));
        EXPECT_EQ(bar->queueToggle()->isChecked(), presented);
    }
}

TEST_F(PlayerBarTest, TheVolumeWheelStepsFromTheControllersVolume) {
    struct Case {
        const char* name;
        double volume;
        QPoint pixel;
        QPoint angle;
        Qt::ScrollPhase phase;
        std::optional<double> written;
    };
    // One notch up or down moves the volume by 0.02, and a precise scroll update in pixels moves
    // it by the same 0.02.
    const Case cases[] = {
        {"one notch", 0.5, {}, {0, 120}, Qt::NoScrollPhase, 0.52},
        {"precise ten", 0.5, {0, 10}, {0, 40}, Qt::ScrollUpdate, 0.52},
        {"notch down", 0.5, {}, {0, -120}, Qt::NoScrollPhase, 0.48},
        {"top end", 1.0, {}, {0, 120}, Qt::NoScrollPhase, std::nullopt},
        {"bottom end", 0.0, {}, {0, -120}, Qt::NoScrollPhase, std::nullopt},
        {"clamped", 0.99, {}, {0, 120}, Qt::NoScrollPhase, 1.0},
        {"momentum", 0.5, {0, 10}, {0, 40}, Qt::ScrollMomentum, std::nullopt},
        {"horizontal only", 0.5, {}, {120, 0}, Qt::NoScrollPhase, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_ = {};
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.volume = c.volume;
        bar->present(state);
        VolumeSlider* slider = bar->volumeSlider();
        const QPointF centre(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheel(centre, centre, c.pixel, c.angle, Qt::NoButton, Qt::NoModifier, c.phase, false);
        QApplication::sendEvent(slider, &wheel);
        // The wheel is accepted in every case, including the cases that write nothing.
        EXPECT_TRUE(wheel.isAccepted());
        if (c.written) {
            ASSERT_EQ(calls_.volumes.size(), 1U);
            EXPECT_DOUBLE_EQ(calls_.volumes[0], *c.written);
        } else {
            EXPECT_TRUE(calls_.volumes.empty());
        }
    }
}

TEST_F(PlayerBarTest, ADisabledVolumeSliderTakesTheWheelAndChangesNothing) {
    auto bar = makeBar();
    bar->present(playingState());
    bar->show();
    bar->volumeSlider()->setEnabled(false);
    // Unlike the position slider, the disabled volume slider still keeps the wheel, while writing
    // no volume.
    EXPECT_TRUE(wheelKept(bar->volumeSlider(), QPoint(0, -120)));
    EXPECT_TRUE(calls_.volumes.empty());
}

TEST_F(PlayerBarTest, TheSpeakerIsSilentOnlyAtZero) {
    // Even 0.001 counts as sound on; only exactly zero shows the slashed speaker.
    for (const double volume : {0.0, 0.001, 1.0}) {
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.volume = volume;
        bar->present(state);
        EXPECT_EQ(bar->speaker()->property("symbolKey").toString(),
                  volume == 0 ? "speaker.slash" : "speaker.wave.2");
        EXPECT_EQ(bar->speaker()->accessibleName(), volume == 0 ? "Sound off" : "Sound on");
    }
}

TEST_F(PlayerBarTest, AScreenReaderReadsAndSetsThePositionInSecondsAndTheVolumeInPercent) {
    auto bar = makeBar();
    bar->present(playingState()); // one minute into five, volume one half
    struct Case {
        QWidget* slider;
        double value, maximum;
        const char* text;
        double set;
        // Orca 43 says a slider's number and a spin button's text: the
        // position reads as a spin button, so that it is said as a time.
        QAccessible::Role role;
    };
    // The position reads as 60 of 300 seconds with "1:00" as text, and the volume reads 0.5 as 50
    // of 100 with "50%".
    for (const Case& c : {Case{bar->positionSlider(), 60, 300, "1:00", 90, QAccessible::SpinBox},
                          Case{bar->volumeSlider(), 50, 100, "50%", 30, QAccessible::Slider}}) {
        SCOPED_TRACE(c.text);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(c.slider);
        ASSERT_NE(read, nullptr);
        QAccessibleValueInterface* value = read->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(read->role(), c.role);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.value);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.maximum);
        EXPECT_EQ(read->text(QAccessible::Value), c.text);
        // Setting through the value interface should act as the matching user action.
        value->setCurrentValue(c.set);
    }
    // Set by the screen reader: the position seeks at once, the volume is written.
    EXPECT_EQ(calls_.seeks, std::vector<double>{90});
    // The 30 percent set by the reader becomes 0.3 on the controller's scale.
    EXPECT_EQ(calls_.volumes, std::vector<double>{0.3});
}

TEST_F(PlayerBarTest, ShuffleRepeatAndTheFavouriteAreTogglesThatSayWhetherTheyAreOn) {
    struct Case {
        const char* name;
        bool shuffle;
        RepeatMode repeat;
        bool favourite;
    };
    for (const Case& c :
         {Case{"all off", false, RepeatMode::off, false}, Case{"all on", true, RepeatMode::all, true},
          Case{"repeat one", false, RepeatMode::one, false}}) {
        SCOPED_TRACE(c.name);
        calls_ = {};
        auto bar = makeBar();
        PlayerBarState state = playingState();
        state.shuffle = c.shuffle;
        state.repeatMode = c.repeat;
        // Any non-empty starred value marks the song as a favourite.
        if (c.favourite) state.current->starred = "2024-01-01T00:00:00Z";
        bar->present(state);
        const struct {
            QToolButton* button;
            bool on;
            const char* action;
        } toggles[] = {{bar->shuffleButton(), c.shuffle, "toggleShuffle"},
                       {bar->repeatButton(), c.repeat != RepeatMode::off, "cycleRepeat"},
                       {bar->favoriteButton(), c.favourite, "favorite s-1"}};
        for (const auto& toggle : toggles) {
            SCOPED_TRACE(toggle.action);
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(toggle.button);
            ASSERT_NE(read, nullptr);
            // The toggles are exposed as checkable check boxes, so their state is read aloud.
            EXPECT_EQ(read->role(), QAccessible::CheckBox);
            EXPECT_TRUE(read->state().checkable);
            EXPECT_EQ(read->state().checked, toggle.on);
            // The screen reader's toggle asks once; the state stays the model's.
            ASSERT_TRUE(read->actionInterface());
            EXPECT_TRUE(
                read->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            // Calls are cleared for each toggle, so only that toggle's action is seen.
            calls_.calls.clear();
            read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            EXPECT_EQ(calls_.calls, std::vector<std::string>{toggle.action});
            // The action only sends a request; the checked state stays as the model presented it.
            EXPECT_EQ(read->state().checked, toggle.on);
        }
    }
}

TEST_F(PlayerBarTest, TheArrangementTurnsAtTheSectionsOwnMinimum) {
    auto bar = makeBar();
    bar->present(playingState());
    bar->show();
    QWidget* song = bar->songSection();
    QWidget* transport = bar->transportSection();
    const int minimum = bar->wideMinimumWidth();
    // The wide minimum must exceed 590.
    EXPECT_GT(minimum, 170 + 250 + 170);

    bar->resize(minimum, bar->height());
    EXPECT_TRUE(bar->isWide());
    // Wide puts the song and transport sections on one row.
    EXPECT_EQ(song->y(), transport->y());

    bar->resize(minimum - 1, bar->height());
    EXPECT_FALSE(bar->isWide());
    // Changing the arrangement keeps the same section widgets rather than rebuilding them.
    EXPECT_EQ(bar->songSection(), song);
    EXPECT_EQ(bar->transportSection(), transport);
    processEvents();
    // The narrow arrangement is taller, so the bar is resized to its new size hint, with events
    // processed on both sides, before positions are compared.
    bar->resize(minimum - 1, bar->sizeHint().height());
    processEvents();
    // When narrow, the transport section sits below the song section.
    EXPECT_GT(transport->mapTo(bar.get(), QPoint()).y(), song->mapTo(bar.get(), QPoint()).y());

    bar->resize(minimum + 1, bar->height());
    EXPECT_TRUE(bar->isWide());
}

TEST_F(PlayerBarTest, FollowsTheRealControllerAndPlaysThroughIt) {
    auto model = world_->current();
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    PlayerBar bar(model);
    bar.resize(1000, bar.sizeHint().height());
    bar.show();
    // Two songs are queued, so a next song exists and the next button should be enabled.
    controller->play({world_->playableSong("s1"), world_->playableSong("s2")}, std::nullopt, std::nullopt,
                     std::nullopt);
    // The bar follows the controller through the model rather than at once, so the test polls
    // until the title changes.
    ASSERT_TRUE(waitUntil([&] { return bar.title()->text() == "Song s1"; }));
    EXPECT_TRUE(bar.buttonRow()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());

    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar.title()->text() == "Song s2"; }));
    controller->pause();
    // A pause made on the controller must reach the bar's state before the button is clicked.
    ASSERT_TRUE(waitUntil([&] { return !bar.state().isPlaying; }));
    QTest::mouseClick(bar.playPauseButton(), Qt::LeftButton);
    // The click goes through the real controller, which then reports that it is playing.
    EXPECT_TRUE(controller->isPlaying().value());
    // Stopping at the end leaves nothing playing once the test is over.
    controller->stop();
}

} // namespace
} // namespace sorvalind::test
