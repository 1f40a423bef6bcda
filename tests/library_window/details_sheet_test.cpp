// The window shows the song details sheet while the model names a song; a
// sheet closed while its fetch runs leaves nothing behind.

#include "library_window_fixture.h"

#include "app_model/app_model_fixture.h"
#include "songs/song_details_view.h"
#include "store/library_repository.h"

#include <QPointer>

#include <httplib.h>

#include <chrono>
#include <future>
#include <optional>

namespace sorvalind::test {
namespace {

// Each test runs against the fixture's window, model and loopback server, with show() first and
// settle() after every change.
class DetailsSheetTest : public LibraryWindowFixture {};

// The sheet follows the model's details song both ways: rejecting the sheet clears the song, and
// clearing the song closes the sheet.
TEST_F(DetailsSheetTest, TheModelsSongOpensTheSheetAndClosingItClearsTheSong) {
    show();
    Song song;
    song.id = "details-song";
    song.title = "Shown in Detail";
    model->setDetailsSong(song);
    settle();
    auto sheets = window->findChildren<SongDetailsView*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0]->isVisible());
    EXPECT_EQ(sheets[0]->song().id, "details-song");

    sheets[0]->reject();
    settle();
    EXPECT_FALSE(model->detailsSong().value().has_value());

    model->setDetailsSong(song);
    settle();
    sheets = window->findChildren<SongDetailsView*>();
    ASSERT_EQ(sheets.size(), 1);
    // Held as a QPointer because clearing the song may delete the sheet; the check passes whether
    // it is deleted or only hidden.
    const QPointer<SongDetailsView> second = sheets[0];
    model->setDetailsSong(std::nullopt);
    settle();
    EXPECT_TRUE(!second || !second->isVisible()) << "closed with the model's song";
}

TEST_F(DetailsSheetTest, ClosingTheSheetWhileItsFetchRunsDropsTheAnswer) {
    show();
    model->setRoute(std::string("Songs"));
    ASSERT_TRUE(loaded("Songs"));
    const Song stored = model->songs().value()->front();
    // The server's answer names the song otherwise: were it taken in, the
    // stored copy would carry the new title.
    const auto standard = world.server().method("getSong");
    // The wrapped handler runs the standard one, then inserts "Fetched " after the first title key
    // in the body, so a title "X" comes back as "Fetched X".
    world.server().setMethod("getSong",
                             [standard](const loopback::FakeRequest& request, httplib::Response& res) {
                                 standard(request, res);
                                 const std::string marker = "\"title\":\"";
                                 if (const auto at = res.body.find(marker); at != std::string::npos)
                                     res.body.insert(at + marker.size(), "Fetched ");
                             });
    // Kept in an optional so that reset() can release the held getSong answer at a chosen moment.
    std::optional<MethodGate> gate;
    gate.emplace(world.server(), "getSong");
    // Read before the sheet opens, so the end of the test can show the dropped answer left the
    // revision untouched.
    const std::int64_t revision = model->songsRevision().value();

    model->setDetailsSong(stored);
    settle();
    auto sheets = window->findChildren<SongDetailsView*>();
    ASSERT_EQ(sheets.size(), 1);
    const QPointer<SongDetailsView> sheet = sheets[0];
    // One getSong request means the fetch has reached the server and is held at the gate.
    ASSERT_TRUE(waitUntil([&] { return requests("getSong") == 1; })) << "the fetch is under way";
    EXPECT_TRUE(sheet->loading());

    sheet->reject();
    settle();
    EXPECT_FALSE(model->detailsSong().value().has_value());
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); })) << "the closed sheet goes";

    // The server answers only now; nothing takes the answer in.
    gate.reset();
    // The predicate never holds, so this is a plain 300 ms wait that gives a late answer time to
    // arrive.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    std::promise<std::optional<Song>> read;
    // The repository is read on its own executor; get() blocks until the posted task has set the
    // promise.
    model->repository().executor().post([&] { read.set_value(model->repository().song(stored.id)); });
    const std::optional<Song> kept = read.get_future().get();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->title, stored.title) << "the answer was not saved";
    EXPECT_EQ(model->songsRevision().value(), revision);
    EXPECT_TRUE(window->findChildren<SongDetailsView*>().isEmpty());

    // The next sheet fetches afresh and shows the answer.
    model->setDetailsSong(stored);
    settle();
    sheets = window->findChildren<SongDetailsView*>();
    ASSERT_EQ(sheets.size(), 1);
    // With the gate gone this fetch completes, and the title carries the handler's prefix.
    ASSERT_TRUE(waitUntil([&] { return !sheets[0]->loading(); }));
    EXPECT_EQ(sheets[0]->song().title, "Fetched " + stored.title);
    sheets[0]->reject();
    settle();
}

} // namespace
} // namespace sorvalind::test
