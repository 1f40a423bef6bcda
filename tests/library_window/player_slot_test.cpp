// The player bar's slot in the library window: the bar fades in and slides
// up from the bottom edge when a song becomes current, eased out over a
// quarter second, and leaves the same way; with motion reduced it only
// fades. The transitions are driven by setting their time, not by waiting.

#include "library_window_fixture.h"

#include "library_window/player_slot.h"
#include "platform/motion_preference.h"
#include "playback/playback_controller.h"

#include <QAbstractAnimation>
#include <QAnimationGroup>
#include <QEasingCurve>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>
#include <functional>
#include <vector>

namespace sorvalind::test {
namespace {

class PlayerSlotTest : public LibraryWindowFixture {
protected:
    void TearDown() override {
        if (model)
            if (PlaybackController* controller = model->playback().controller()) controller->stop();
        MotionPreference::setAnimationSwitchedOff(false);
        LibraryWindowFixture::TearDown();
    }

    void showWithBar() {
        LibraryWindowParts withBar = parts();
        withBar.pages.playerBar = [](std::shared_ptr<AppModel>, QWidget* parent) {
            auto* bar = new QLabel(QStringLiteral("Player bar"), parent);
            bar->setFixedHeight(64);
            bar->setAutoFillBackground(true);
            return bar;
        };
        show(QSize(1180, 780), withBar);
    }

    PlaybackController& controller() { return *model->playback().controller(); }

    // The slot's transition, started by the current song's arrival or end.
    QAnimationGroup* transitionAfter(const std::function<void()>& change) {
        change();
        if (!waitUntil([&] { return window->playerSlot()->transition() != nullptr; },
                       std::chrono::seconds(5)))
            return nullptr;
        auto* group = qobject_cast<QAnimationGroup*>(window->playerSlot()->transition());
        if (group) group->pause();
        return group;
    }

    // Each part of the transition: its property, length and curve.
    static void expectEasedOut(QAnimationGroup& group, std::vector<QByteArray> properties) {
        std::vector<QByteArray> animated;
        for (int i = 0; i < group.animationCount(); ++i) {
            auto* part = qobject_cast<QPropertyAnimation*>(group.animationAt(i));
            ASSERT_NE(part, nullptr);
            animated.push_back(part->propertyName());
            EXPECT_EQ(part->duration(), 250);
            const QEasingCurve curve = part->easingCurve();
            EXPECT_GT(curve.valueForProgress(0.5), 0.5) << "more than half way at half time";
            EXPECT_LT(curve.valueForProgress(1.0) - curve.valueForProgress(0.75),
                      curve.valueForProgress(0.25))
                << "the last quarter moves less than the first";
            EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);
        }
        std::sort(animated.begin(), animated.end());
        std::sort(properties.begin(), properties.end());
        EXPECT_EQ(animated, properties);
    }
};

TEST_F(PlayerSlotTest, TheBarFadesAndSlidesInFromTheBottomEdge) {
    showWithBar();
    PlayerSlot* slot = window->playerSlot();
    ASSERT_NE(slot->bar(), nullptr);
    EXPECT_TRUE(slot->isHidden()) << "nothing is current";

    QAnimationGroup* in = transitionAfter([&] {
        controller().play({world.playableSong("s1")}, std::nullopt, std::nullopt, std::nullopt);
        // Held, so that the song's end does not take the bar away meanwhile.
        controller().pause();
    });
    ASSERT_NE(in, nullptr);
    expectEasedOut(*in, {"opacity", "slide"});
    EXPECT_TRUE(slot->isVisible()) << "the pages make room at once";
    const int placed = PlayerSlot::barMargins.top();
    in->setCurrentTime(0);
    EXPECT_GE(slot->bar()->y(), slot->height()) << "below the bottom edge";
    EXPECT_DOUBLE_EQ(slot->barOpacity(), 0.0);
    in->setCurrentTime(125);
    EXPECT_GT(slot->bar()->y(), placed);
    EXPECT_LT(slot->bar()->y(), slot->height());
    EXPECT_GT(slot->barOpacity(), 0.5) << "eased out: more than half way at half time";
    EXPECT_LT(slot->barOpacity(), 1.0);
    in->setCurrentTime(250);
    settle();
    EXPECT_EQ(slot->transition(), nullptr);
    EXPECT_EQ(slot->bar()->y(), placed);
    EXPECT_EQ(slot->bar()->graphicsEffect(), nullptr) << "at rest the bar draws without a fade";
    screenshot(*window, "player-slot-shown");
}

TEST_F(PlayerSlotTest, TheBarLeavesTheWayItCame) {
    // A slot of its own: in the window the current song would bring it back.
    QWidget column;
    column.resize(800, 200);
    auto* slot = new PlayerSlot(&column);
    auto* bar = new QLabel(QStringLiteral("Player bar"));
    bar->setFixedHeight(64);
    slot->setBar(bar);
    column.show();
    slot->setShown(true, false);
    slot->resize(800, slot->sizeHint().height());
    settle();
    const int placed = PlayerSlot::barMargins.top();
    ASSERT_EQ(bar->y(), placed);

    slot->setShown(false);
    auto* out = qobject_cast<QAnimationGroup*>(slot->transition());
    ASSERT_NE(out, nullptr);
    out->pause();
    expectEasedOut(*out, {"opacity", "slide"});
    out->setCurrentTime(125);
    EXPECT_GT(bar->y(), placed);
    EXPECT_LT(slot->barOpacity(), 0.5);
    EXPECT_TRUE(slot->isVisible()) << "until the bar has left";
    out->setCurrentTime(250);
    settle();
    EXPECT_TRUE(slot->isHidden());
    EXPECT_EQ(slot->transition(), nullptr);
}

TEST_F(PlayerSlotTest, WithMotionReducedTheBarOnlyFades) {
    MotionPreference::setAnimationSwitchedOff(true);
    showWithBar();
    PlayerSlot* slot = window->playerSlot();
    QAnimationGroup* in = transitionAfter([&] {
        controller().play({world.playableSong("s1")}, std::nullopt, std::nullopt, std::nullopt);
        // Held, so that the song's end does not take the bar away meanwhile.
        controller().pause();
    });
    ASSERT_NE(in, nullptr);
    expectEasedOut(*in, {"opacity"});
    const int placed = PlayerSlot::barMargins.top();
    for (int time : {0, 125}) {
        in->setCurrentTime(time);
        EXPECT_EQ(slot->bar()->y(), placed) << "at " << time;
    }
    EXPECT_GT(slot->barOpacity(), 0.0);
    in->setCurrentTime(250);
    settle();
    EXPECT_EQ(slot->bar()->y(), placed);
    EXPECT_TRUE(slot->isVisible());
}

} // namespace
} // namespace sorvalind::test
