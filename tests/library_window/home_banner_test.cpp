// The featured banner's measures per card width, when its slideshow turns,
// and the 8-second wait on virtual time: restarted by every change of the
// selection or of the slideshow state, dropped when overtaken. Its covers
// and colours: fetched in order, sampled on the worker, landing together,
// pruned, dropped when overtaken, emptied when hidden, scaled once per size.
// The name's shrinking before it is cut.

#include "library_window/banner_artwork.h"
#include "library_window/banner_layout.h"
#include "library_window/banner_rotation.h"
#include "library_window/banner_shadow.h"

#include "kit/elided_text.h"

#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <map>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

// Each pair of rows sits on both sides of a threshold (580 and 579, 440 and 439, 380 and 379), so
// an off-by-one in any comparison fails here. As the width falls, the first three flags turn on
// one at a time. The fourth number, 184 then 128 then 96, matches the cover widths the home page
// test expects at 500 and 400.
TEST(BannerLayoutTest, MeasuresFollowTheCardWidth) {
    struct Case {
        int width;
        BannerLayout expected;
    };
    const Case cases[] = {
        {600, {false, false, false, 184, 28, 34, 11, 1.5}},
        {580, {false, false, false, 184, 28, 34, 11, 1.5}},
        {579, {true, false, false, 128, 20, 25, 11, 1.5}},
        {500, {true, false, false, 128, 20, 25, 11, 1.5}},
        {440, {true, false, false, 128, 20, 25, 11, 1.5}},
        {439, {true, true, false, 96, 20, 25, 9, 1}},
        {400, {true, true, false, 96, 20, 25, 9, 1}},
        {380, {true, true, false, 96, 20, 25, 9, 1}},
        {379, {true, true, true, 96, 20, 25, 9, 1}},
        {290, {true, true, true, 96, 20, 25, 9, 1}},
    };
    // The width is streamed into the failure message, so a broken row names the width it came
    // from.
    for (const Case& c : cases)
        EXPECT_EQ(bannerLayout(c.width), c.expected) << c.width;
}

// The designated initialiser sets only the album count, so every other input keeps its default.
// That makes the defaults the rotating ones: shown and active on, every hold off.
TEST(BannerRotationTest, TurnsOnlyWithSeveralAlbumsAndNothingHoldingIt) {
    const RotationInputs turning{.albumCount = 2};
    EXPECT_TRUE(isRotating(turning));
    struct Case {
        const char* why;
        RotationInputs inputs;
    };
    // Each still case starts from that baseline with three albums and changes one input. The first
    // two cases change only the count, 1 or 0.
    const Case still[] = {
        {"one album", {.albumCount = 1}},
        {"no album", {.albumCount = 0}},
        {"paused", {.albumCount = 3, .paused = true}},
        {"hovering", {.albumCount = 3, .hovering = true}},
        {"the keyboard on it", {.albumCount = 3, .focused = true}},
        {"reduced motion", {.albumCount = 3, .reduceMotion = true}},
        {"playing", {.albumCount = 3, .playing = true}},
        {"inactive", {.albumCount = 3, .active = false}},
        {"not shown", {.albumCount = 3, .shown = false}},
    };
    // Streaming `why` names the one input that should have stopped the turning.
    for (const Case& c : still)
        EXPECT_FALSE(isRotating(c.inputs)) << c.why;
}

// The executor runs tasks only when the virtual clock is advanced, so the callback fires exactly
// when its wait is due and never between the advances.
TEST(BannerRotationTest, TheWaitStartsAgainOnEveryChangeAndEndsInOneStep) {
    VirtualClock clock;
    ManualExecutor executor(clock);
    int steps = 0;
    // The callback is one slideshow step. `update` takes the selected album and whether the
    // slideshow may turn.
    BannerRotation rotation(executor, [&] { ++steps; });

    rotation.update("a", true);
    // The wait is exactly 8000 ms: at 7999 ms nothing has happened, and the next millisecond fires
    // the step once.
    clock.advance(std::chrono::milliseconds(7999));
    EXPECT_EQ(steps, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(steps, 1);

    // The step selects another album: a fresh wait from zero.
    rotation.update("b", true);
    // Five seconds into the fresh wait that "b" started.
    clock.advance(std::chrono::seconds(5));
    // The same state again changes nothing.
    rotation.update("b", true);
    // The repeated update did not restart the wait: 5 + 3 = 8 seconds since "b" was selected, so
    // the second step falls here.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(steps, 2);

    // A dot chosen meanwhile restarts the wait.
    rotation.update("c", true);
    clock.advance(std::chrono::seconds(6));
    rotation.update("a", true);
    clock.advance(std::chrono::seconds(6));
    // Twelve seconds have passed since "c", but only six since "a", so there is still no step.
    EXPECT_EQ(steps, 2);
    clock.advance(std::chrono::seconds(2));
    // Eight seconds after "a", the third step comes.
    EXPECT_EQ(steps, 3);

    // Hovering stops it; leaving starts a whole new wait.
    rotation.update("b", false);
    // With turning off for 20 seconds, nothing is pending, so no step fires however long the clock
    // runs.
    clock.advance(std::chrono::seconds(20));
    EXPECT_EQ(steps, 3);
    rotation.update("b", true);
    // The wait counts from the moment turning comes back, not from any earlier time: 7 seconds is
    // too early, and 8 seconds gives the fourth step.
    clock.advance(std::chrono::seconds(7));
    EXPECT_EQ(steps, 3);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(steps, 4);
}

// The step captures a counter that outlives the rotation. Destroying the rotation must keep its
// pending wait from running the step, even after 9 seconds, past the 8-second mark.
TEST(BannerRotationTest, AWaitOutlivingTheBannerDoesNothing) {
    VirtualClock clock;
    ManualExecutor executor(clock);
    int steps = 0;
    {
        BannerRotation rotation(executor, [&] { ++steps; });
        rotation.update("a", true);
    }
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(steps, 0);
}

// The cache as the banner sees it: requests wait until the test answers
// them, in any order.
class HeldArtwork final : public ArtworkSource {
public:
    // One request the banner made, held with the callback that answers it.
    struct Pending {
        std::string id;
        ImageReply reply;
    };
    // Requests in the order they were made, repeats included. `answer` addresses them by their
    // index here.
    std::vector<Pending> pending;

    // Raw data is answered at once with nothing, so only `image` calls are ever held.
    void data(const std::string&, std::shared_ptr<APIClient>, Reply reply) override { reply(nullptr); }
    // Nothing is cached, so every cover the banner wants goes through `image`.
    DecodedImagePointer cachedImage(const std::string&) const override { return nullptr; }
    void image(const std::string& id, std::shared_ptr<APIClient>, ImageReply reply) override {
        pending.push_back({id, std::move(reply)});
    }
    // Returns an empty handle, so there is no shutdown work to wait for.
    TaskHandle shutdown() override { return {}; }

    // Joins the requested ids with commas in request order, for example "a,b,b" when "b" is asked
    // twice.
    std::string log() const {
        std::string text;
        for (const Pending& request : pending)
            text += (text.empty() ? "" : ",") + request.id;
        return text;
    }
    // `at` throws on an index that was never requested, so a test that answers the wrong request
    // fails loudly.
    void answer(std::size_t request, DecodedImagePointer image) {
        pending.at(request).reply(std::move(image));
    }
};

// A picture of one colour.
DecodedImagePointer solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // An 8x8 picture with four bytes per pixel, so each line is 8 × 4 = 32 bytes. The 64 pixels
    // are filled as red, green, blue and an opaque alpha.
    auto image = std::make_shared<DecodedImage>();
    image->width = 8;
    image->height = 8;
    image->bytesPerLine = 32;
    for (int i = 0; i < 64; ++i)
        image->pixels.insert(image->pixels.end(), {red, green, blue, 255});
    return image;
}

// The album's name is its id. The cover id is optional, so an album can have no cover at all.
Album coveredAlbum(const std::string& id, std::optional<std::string> cover) {
    Album album = Album::make(id, id);
    album.coverArt = std::move(cover);
    return album;
}

// Two manual executors share one clock. `worker` runs the colour sampling and `back` runs the
// hand-back that stores the results. Draining them one at a time lets a test stop between the two
// hops.
class BannerArtworkTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ManualExecutor worker{clock};
    ManualExecutor back{clock};
    HeldArtwork source;
    int changes = 0;
    // `changes` counts the banner's change notifications, so each test can check how often new
    // artwork landed.
    BannerArtwork artwork{source, [] { return nullptr; }, worker, back, [this] { ++changes; }};

    // Builds a request straight from ids, in the same shape `bannerArtworkRequest` returns.
    static BannerArtworkRequest request(std::vector<std::string> ids) { return {std::move(ids), true}; }
};

TEST_F(BannerArtworkTest, FetchesEachCoverInOrderAndLandsItWithItsColourFromTheWorker) {
    const std::vector<Album> albums{coveredAlbum("1", "c"), coveredAlbum("2", "a"),
                                    coveredAlbum("3", std::nullopt), coveredAlbum("4", "b"),
                                    coveredAlbum("5", "a")};
    // Five albums give three ids: the album without a cover is skipped and the second "a" is kept
    // once. The order is a, b, c, not the albums' c, a, b, so it does not follow the album list.
    EXPECT_EQ(bannerArtworkRequest(albums, true), request({"a", "b", "c"}));

    artwork.setRequest(bannerArtworkRequest(albums, true));
    EXPECT_EQ(source.log(), "") << "nothing while hidden";
    artwork.show();
    // Only the first cover is asked for. The next request waits for this one's answer.
    EXPECT_EQ(source.log(), "a");
    const DecodedImagePointer red = solid(200, 30, 30);
    source.answer(0, red);
    // Draining `back` first shows that nothing lands before the worker has sampled the colour.
    back.runUntilIdle();
    EXPECT_EQ(artwork.imageCount(), 0u) << "the cover waits for its colour";
    // The count `runUntilIdle` returns shows exactly one sampling task ran on the worker.
    EXPECT_EQ(worker.runUntilIdle(), 1u) << "sampling runs on the worker";
    // Only now, on `back`, do the image and its colour arrive, together and with one notification.
    back.runUntilIdle();
    EXPECT_EQ(artwork.image("a"), red);
    EXPECT_EQ(artwork.tint("a"), AlbumBannerTint::sample(*red));
    EXPECT_EQ(changes, 1);

    // A cover that cannot be had leaves no colour and the next one is asked.
    EXPECT_EQ(source.log(), "a,b");
    source.answer(1, nullptr);
    // A null answer asks for the next cover at once, before any executor runs.
    EXPECT_EQ(source.log(), "a,b,c");
    source.answer(2, solid(20, 20, 220));
    worker.runUntilIdle();
    back.runUntilIdle();
    // "a" and "c" are in; "b" never got an image.
    EXPECT_EQ(artwork.imageCount(), 2u);
    EXPECT_EQ(artwork.tint("b"), std::nullopt);
    EXPECT_TRUE(artwork.tint("c").has_value());
    // Every id has been answered, so no fetch remains.
    EXPECT_FALSE(artwork.isFetching());

    // The same request again asks nothing.
    artwork.setRequest(bannerArtworkRequest(albums, true));
    // Still three requests: an identical request starts nothing.
    EXPECT_EQ(source.pending.size(), 3u);
}

TEST_F(BannerArtworkTest, ANewRequestPrunesTheMapsAndDropsWhatItOvertook) {
    artwork.setRequest(request({"a", "b"}));
    artwork.show();
    source.answer(0, solid(200, 30, 30));
    worker.runUntilIdle();
    back.runUntilIdle();
    ASSERT_EQ(artwork.imageCount(), 1u);
    ASSERT_EQ(source.log(), "a,b");
    // Scaling "a" once fills the scaled cache, so the pruning below has something to empty.
    ASSERT_FALSE(artwork.scaled("a", 64, 1).isNull());

    // "a" leaves the featured set while "b" is still asked for.
    artwork.setRequest(request({"b", "c"}));
    // "a" is pruned from all three maps. "b" never landed, so every count drops to zero.
    EXPECT_EQ(artwork.imageCount(), 0u);
    EXPECT_EQ(artwork.tintCount(), 0u);
    EXPECT_EQ(artwork.scaledCount(), 0u);
    // The new request asks for "b" again, adding a third request. Request 1, the old "b", is now
    // overtaken.
    EXPECT_EQ(source.log(), "a,b,b");
    // Answering the overtaken "b" schedules no sampling, which the worker's zero count shows.
    source.answer(1, solid(1, 2, 3));
    EXPECT_EQ(worker.runUntilIdle(), 0u) << "an overtaken cover is not even sampled";

    // A colour sampled for a request that moved on meanwhile is dropped too.
    source.answer(2, solid(30, 200, 30));
    worker.runUntilIdle();
    artwork.setRequest(request({"b", "c", "d"}));
    back.runUntilIdle();
    EXPECT_EQ(artwork.imageCount(), 0u);
    // `changes` is still 1, from "a" landing at the start: the dropped colour notified nothing.
    EXPECT_EQ(changes, 1);
    // The third request list asks for "b" once more, the fourth request for "b".
    EXPECT_EQ(source.log(), "a,b,b,b");
}

TEST_F(BannerArtworkTest, HidingEmptiesEverythingAndCoversAreScaledOncePerSize) {
    artwork.setRequest(request({"a"}));
    artwork.show();
    source.answer(0, solid(200, 30, 30));
    worker.runUntilIdle();
    back.runUntilIdle();
    ASSERT_EQ(artwork.imageCount(), 1u);

    const QImage first = artwork.scaled("a", 128, 2);
    // A 128-point cover at ratio 2 is 256 × 256 pixels, with the ratio recorded on the image.
    EXPECT_EQ(first.size(), QSize(256, 256));
    EXPECT_EQ(first.devicePixelRatio(), 2);
    // The same size and ratio give back the cached image, so the scaling count stays 1.
    EXPECT_EQ(artwork.scaled("a", 128, 2).cacheKey(), first.cacheKey());
    EXPECT_EQ(artwork.scalings(), 1u);
    // A new size, 96 points or 192 pixels, is scaled once more, bringing the count to 2. The 128
    // image stays cached beside it.
    EXPECT_EQ(artwork.scaled("a", 96, 2).size(), QSize(192, 192));
    EXPECT_EQ(artwork.scaled("a", 128, 2).cacheKey(), first.cacheKey());
    EXPECT_EQ(artwork.scalings(), 2u);
    // An id with no landed image gives a null image rather than scaling anything.
    EXPECT_TRUE(artwork.scaled("b", 128, 2).isNull());

    artwork.hide();
    EXPECT_EQ(artwork.imageCount(), 0u);
    EXPECT_EQ(artwork.tintCount(), 0u);
    EXPECT_EQ(artwork.scaledCount(), 0u);
    // Shown again, it asks again; a reply to the hidden fetch is dropped.
    artwork.show();
    // Showing again asks for "a" again, as request 1.
    EXPECT_EQ(source.log(), "a,a");
    artwork.hide();
    source.answer(1, solid(1, 2, 3));
    // That request is answered only after the second hide, so nothing is sampled and nothing
    // lands.
    EXPECT_EQ(worker.runUntilIdle(), 0u);
    EXPECT_EQ(artwork.imageCount(), 0u);
}

TEST(BannerShadowTest, AQuarterBlackUnderTheSquareFadingOutBeforeTheImageEnds) {
    // A 100-square at (10,10) gets a 148-square shadow: 24 points wider on each side. It is
    // shifted 8 points down, so its top is 16 points above the square (10 − 16 = −6) and its
    // bottom 32 points below it (−6 + 148 = 142).
    EXPECT_EQ(coverShadowRect(QRect(10, 10, 100, 100)), QRect(-14, -6, 148, 148));
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage shadow = coverShadow(100, ratio);
        // The image is scaled by the pixel ratio. `alphaAt` takes logical points and multiplies
        // them by the ratio, so the same positions are checked at 1 and 2.
        ASSERT_EQ(shadow.size(), QSize(148, 148) * ratio);
        EXPECT_EQ(shadow.devicePixelRatio(), ratio);
        const auto alphaAt = [&](double x, double y) {
            return qAlpha(shadow.pixel(int(x * ratio), int(y * ratio)));
        };
        // (74,74) is the centre of the 148-point image. An alpha of 64 is about a quarter of 255.
        EXPECT_NEAR(alphaAt(74, 74), 64, 2) << "the middle: a quarter of black";
        EXPECT_EQ(alphaAt(0, 74), 0) << "the blur ends inside the image";
        EXPECT_EQ(alphaAt(0, 0), 0);
        // At the square's edge the shadow is about half as dark.
        EXPECT_NEAR(alphaAt(24, 74), 32, 8);
        // Red is zero where the shadow is darkest, so the shadow's colour is black.
        EXPECT_EQ(qRed(shadow.pixel(int(74 * ratio), int(74 * ratio))), 0);
    }
}

// Forty "ab" words give a long text whose one-line width at 34 points is `whole`. The three widths
// choose the three outcomes.
TEST(BannerNameTest, ShrinksToThreeQuartersBeforeCuttingToTwoLines) {
    QFont font;
    font.setPointSizeF(34);
    font.setBold(true);
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("ab");
    // The words are joined with spaces, so the text can wrap only between words.
    const QString text = words.join(QLatin1Char(' '));
    const int whole = QFontMetrics(font).horizontalAdvance(text);
    struct Case {
        const char* what;
        int width;
        bool shrunk;
        bool atLeast;
        bool cut;
    };
    // At 1.2 × `whole` the text fits one line. At whole / 2.3, two full-size lines hold only about
    // 0.87 × `whole`, but three quarters of the size needs only about 0.75 × `whole`, so shrinking
    // is enough. At whole / 4, two lines hold half the text even at the smallest size, so it is
    // cut.
    const Case cases[] = {
        {"fits on one line", whole + whole / 5, false, false, false},
        {"fits two lines once smaller", int(whole / 2.3), true, false, false},
        {"too long even at three quarters", whole / 4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are the text, the base font, the width, the number of lines (2) and the
        // smallest scale allowed (0.75).
        const QFont shown = shrunkFont(text, font, c.width, 2, 0.75);
        EXPECT_EQ(shown.pointSizeF() < 34, c.shrunk) << shown.pointSizeF();
        // The font never goes below 34 × 0.75 = 25.5 points; the 0.01 allows for rounding.
        EXPECT_GE(shown.pointSizeF(), 34 * 0.75 - 0.01);
        EXPECT_EQ(std::abs(shown.pointSizeF() - 34 * 0.75) < 0.01, c.atLeast) << shown.pointSizeF();
        // The lines are laid out in the chosen font. At most two come back, and a cut shows as a
        // trailing U+2026 ellipsis.
        const QStringList lines = elidedLines(text, shown, c.width, 2);
        EXPECT_LE(lines.size(), 2);
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << lines.join(QLatin1Char('|')).toStdString();
    }
    // With a smallest scale of 1 the font keeps its 34 points even where the text cannot fit.
    EXPECT_EQ(shrunkFont(text, font, whole / 4, 2, 1).pointSizeF(), 34) << "no minimum scale: no shrinking";
}

} // namespace
} // namespace sorvalind::test
