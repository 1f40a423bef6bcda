// The first moments of a start with a saved login and queue: a key pressed
// just before the library window first shows, whichever key (most turn the
// focus rings on), leaves the show undisturbed (no ring lands on the
// splitter, which keeps its panes and the handles the show walks), and a
// Play pressed as soon as the window shows, before the library has a model,
// plays the saved song from its place once the model has brought it back.

#include "windows_fixture.h"

#include "kit/focus_ring.h"
#include "library_window/library_window.h"
#include "loopback/audio/audio_fixtures.h"
#include "model/playback_control.h"
#include "playback/playback_controller.h"

#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <fstream>
#include <iterator>
#include <vector>

namespace sorvalind::test {
namespace {

// A click outside every window: the rings go off, as after a mouse user's
// click.
void ringsOff() {
    QWidget elsewhere;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&elsewhere, &press);
}

// The key goes where the keyboard's would: the focused widget, else the
// active window.
void press(QWidget& window, int key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, Qt::Key(key));
}

// Presses `key` once, with the rings off until then, when the library
// window is built but not yet shown: at the show the shell's layout posted
// for its root. Then follows the window's splitter through the show: the
// rings that became its children, and the handles it had when the show
// began to walk its children.
class KeyBeforeTheFirstShow final : public QObject {
public:
    explicit KeyBeforeTheFirstShow(int key) : key_(key) { qApp->installEventFilter(this); }
    ~KeyBeforeTheFirstShow() override {
        qApp->removeEventFilter(this);
        if (splitter_) splitter_->removeEventFilter(this);
    }

    bool pressed = false;
    int ringsTaken = 0;
    std::vector<QPointer<QSplitterHandle>> handles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == splitter_) {
            follow(*event);
            return false;
        }
        if (pressed || event->type() != QEvent::MetaCall) return false;
        auto* root = qobject_cast<LibraryRoot*>(watched);
        if (!root || root->isVisible() || !root->factory() || !root->factory()->window()) return false;
        pressed = true;
        splitter_ = root->factory()->window()->splitter();
        splitter_->installEventFilter(this);
        ringsOff();
        press(*root->window(), key_);
        return false;
    }

private:
    void follow(const QEvent& event) {
        switch (event.type()) {
        case QEvent::ChildAdded:
            if (qobject_cast<FocusRing*>(static_cast<const QChildEvent&>(event).child())) ++ringsTaken;
            break;
        case QEvent::Resize:
            // The show's last step before it walks the children.
            if (!splitter_->isVisible()) {
                handles.clear();
                for (QSplitterHandle* handle :
                     splitter_->findChildren<QSplitterHandle*>(Qt::FindDirectChildrenOnly))
                    handles.emplace_back(handle);
            }
            break;
        default:
            break;
        }
    }

    int key_;
    QPointer<QSplitter> splitter_;
};

class FirstShow : public WindowsFixture {
protected:
    static constexpr const char* songId = "s1";

    // A first start signs in and leaves a queue paused a few seconds into
    // a long song; each next() is the program's next start.
    void SetUp() override {
        WindowsFixture::SetUp();
        static const std::string flac = [] {
            const fixtures::Tone tone{22050, 1, 16, 22050LL * 30};
            const auto file = fixtures::flac(fixtures::programFolder("first-show"), "long", tone);
            std::ifstream in(file, std::ios::binary);
            return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }();
        world.server().setMedia(songId, {.original = flac, .contentType = "audio/flac", .mp3 = {}});
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(signIn());
        Song song = world.playableSong(songId);
        song.duration = 30.0;
        PlaybackController& playing = *world.current()->playback().controller();
        playing.play({song}, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return playing.position().value() > 0.5; }));
        playing.pause();
        place = playing.position().value();
    }

    void next() {
        windows.reset();
        world.restart();
        makeWindows();
    }

    PlaybackController* controller() const {
        const auto model = world.current();
        return model ? model->playback().controller() : nullptr;
    }

    double place = 0;
};

TEST_F(FirstShow, AKeyPressedAsTheLibraryWindowFirstShowsLeavesItsSplitterWhole) {
    const int keys[] = {Qt::Key_Space, Qt::Key_Down, Qt::Key_Tab, Qt::Key_A, Qt::Key_Escape, Qt::Key_Return};
    for (int round = 0; round < 3; ++round)
        for (const int key : keys) {
            SCOPED_TRACE(QKeySequence(key).toString().toStdString() + ", round " + std::to_string(round));
            next();
            KeyBeforeTheFirstShow hook(key);
            windows->showMain();
            LibraryWindow* window = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                window = signedInWindow(*windows, world);
                return hook.pressed && window && window->isVisible();
            }));
            settle();
            EXPECT_EQ(hook.ringsTaken, 0) << "the splitter took a ring for a pane";
            EXPECT_FALSE(hook.handles.empty());
            for (const auto& handle : hook.handles)
                EXPECT_FALSE(handle.isNull()) << "the show lost a handle it was walking";
            EXPECT_EQ(window->splitter()->count(), 3);
            EXPECT_TRUE(window->splitter()->findChildren<FocusRing*>(Qt::FindDirectChildrenOnly).isEmpty());
        }
}

TEST_F(FirstShow, APlayPressedAsTheWindowFirstShowsPlaysTheSavedSongFromItsPlace) {
    next();
    windows->showMain();
    QMainWindow& main = *windows->mainWindow();
    QApplication::setActiveWindow(&main);
    // The model is made on a worker and answered through the loop, which
    // has not turned since the window showed.
    ASSERT_EQ(world.current(), nullptr);
    press(main, Qt::Key_Space);

    ASSERT_TRUE(waitUntil([&] {
        const PlaybackController* playback = controller();
        return playback && playback->isPlaying().value() && !playback->buffering().value() &&
               playback->position().value() > 0;
    })) << "the press was dropped";
    ASSERT_TRUE(controller()->current());
    EXPECT_EQ(controller()->current()->id, songId);
    EXPECT_GE(controller()->position().value(), place - 0.1) << "not from its place";
    EXPECT_TRUE(waitUntil([&] { return controller()->position().value() > place + 0.2; })) << "no sound";
    EXPECT_TRUE(controller()->isPlaying().value());
    EXPECT_EQ(controller()->error().value(), std::nullopt);
}

} // namespace
} // namespace sorvalind::test
