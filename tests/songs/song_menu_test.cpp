// The song menus as data: which items show for one song or several, the
// share items' enabling, the playlists, the rating items, and the favourite
// item acting only on songs whose state differs from what it names, Play
// Next and Add to Queue leaving their songs to a worker where they can; and a
// table's menu, opened on its selection without copying it, showing and
// doing what the menu of the selection's songs copied out does.

#include "song_rows_fixture.h"

#include "songs/selection_menu_songs.h"
#include "songs/song_menu.h"
#include "songs/song_table_sort.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

// Stands in for the app's actions. Each action appends its name and the comma-joined song ids, so
// a test compares the exact sequence of calls. offline and creating steer canShare and
// creatingShare.
struct Recorder {
    std::vector<std::string> calls;
    bool offline = false;
    bool creating = false;

    SongMenuActions actions() {
        SongMenuActions a;
        // Joins ids as "a,b" with no trailing comma, and gives an empty string for no songs.
        auto joined = [](const std::vector<Song>& songs) {
            std::string out;
            for (const Song& s : songs)
                out += (out.empty() ? "" : ",") + s.id;
            return out;
        };
        a.showDetails = [this](const Song& s) { calls.push_back("details " + s.id); };
        a.play = [this, joined](const std::vector<Song>& s) { calls.push_back("play " + joined(s)); };
        a.enqueue = [this, joined](const std::vector<Song>& s, bool next) {
            calls.push_back((next ? "next " : "queue ") + joined(s));
        };
        // Offline disables every destination. Online, the Navidrome link is always allowed and the
        // other destinations only for a single song, which is what the share-enabling cases
        // expect.
        a.canShare = [this](const Song&, bool single, SongShareDestination d) {
            return !offline && (d == SongShareDestination::navidrome || single);
        };
        a.share = [this, joined](const std::vector<Song>& s, SongShareDestination d) {
            // rawValue gives the destination's text, "navidrome" in the expected calls below.
            calls.push_back(std::string(rawValue(d)) + " " + joined(s));
        };
        a.creatingShare = [this] { return creating; };
        a.favorite = [this](const Song& s) { calls.push_back("favorite " + s.id); };
        a.download = [this, joined](const std::vector<Song>& s, const DownloadQuality& q) {
            // The quality's raw value is what the expected calls hold, e.g. "mp3_320".
            calls.push_back(std::string(q.rawValue()) + " " + joined(s));
        };
        a.newPlaylist = [this, joined](const std::vector<Song>& s) { calls.push_back("new " + joined(s)); };
        a.addToPlaylist = [this, joined](const Playlist& p, const std::vector<Song>& s) {
            calls.push_back("add " + p.name + " " + joined(s));
        };
        a.rate = [this](const Song& s, std::int64_t v) {
            calls.push_back("rate " + s.id + " " + std::to_string(v));
        };
        return a;
    }
};

Playlist playlist(std::string id, std::string name) {
    Playlist p;
    p.id = std::move(id);
    p.name = std::move(name);
    return p;
}

// Setting starred is what the favourite cases below treat as a song already in favourites.
Song starred(std::string id) {
    Song s = song(id, id);
    s.starred = "2024-01-01T00:00:00Z";
    return s;
}

// For one song the menu opens with "Song Details…" and a separator. For several songs that item is
// absent and the menu starts at Play. Playlists appear after "New Playlist…" behind a separator
// only when some are passed.
TEST(SongMenu, OneSongAndSeveralSongs) {
    Recorder recorder;
    // Arguments are the songs, the rating-only flag (false gives the full menu), the known
    // playlists and the actions.
    const auto one = songMenu({song("a", "A")}, false, {}, recorder.actions());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->titles(),
              (std::vector<std::string>{"Song Details…", "-", "Play", "Play Next", "Add to Queue", "Share",
                                        "-", "Add to Favorites", "Download", "Add to Playlist", "Rating"}));
    EXPECT_EQ(one->find("Share")->titles(),
              (std::vector<std::string>{"Navidrome Link", "Apple Music Link", "Songlink"}));
    EXPECT_EQ(
        one->find("Download")->titles(),
        (std::vector<std::string>{"Original quality", "MP3 · 192 kbps", "MP3 · 256 kbps", "MP3 · 320 kbps"}));
    EXPECT_EQ(one->find("Add to Playlist")->titles(), std::vector<std::string>{"New Playlist…"});
    EXPECT_EQ(one->find("Rating")->titles(),
              (std::vector<std::string>{"No Rating", "1 stars", "2 stars", "3 stars", "4 stars", "5 stars"}));

    const auto several =
        songMenu({song("a", "A"), song("b", "B")}, false,
                 {playlist("p1", "Rock & Roll"), playlist("p2", "Calm")}, recorder.actions());
    ASSERT_TRUE(several);
    EXPECT_EQ(several->items.front().title, "Play");
    EXPECT_EQ(several->find("Add to Playlist")->titles(),
              (std::vector<std::string>{"New Playlist…", "-", "Rock & Roll", "Calm"}));
    for (const char* title : {"Song Details…"})
        EXPECT_EQ(several->find(title), nullptr);

    // Every action acts on the songs the menu was built for.
    for (const char* title : {"Play", "Play Next", "Add to Queue", "Navidrome Link", "MP3 · 320 kbps",
                              "New Playlist…", "Rock & Roll", "3 stars", "No Rating"})
        several->find(title)->action();
    // Rating is per song, so "3 stars" gives one call for a and one for b, and "No Rating" rates
    // each with 0.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"play a,b", "next a,b", "queue a,b", "navidrome a,b",
                                                        "mp3_320 a,b", "new a,b", "add Rock & Roll a,b",
                                                        "rate a 3", "rate b 3", "rate a 0", "rate b 0"}));
    recorder.calls.clear();
    one->find("Song Details…")->action();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"details a"});

    // With no songs there is no menu, whether or not it is rating-only.
    EXPECT_FALSE(songMenu({}, false, {}, recorder.actions()));
    EXPECT_FALSE(songMenu({}, true, {}, recorder.actions()));
}

// When enqueueInBackground is set, Play Next and Add to Queue call it with their next flag instead
// of enqueue. Neither one calls the song producer.
TEST(SongMenu, PlayNextAndAddToQueueLeaveTheirSongsToAWorkerWhereTheyCan) {
    Recorder recorder;
    SongMenuActions actions = recorder.actions();
    actions.enqueueInBackground = [&](bool next) {
        recorder.calls.push_back(next ? "next later" : "queue later");
    };
    int made = 0;
    // Built from a first song, a flag and a function returning the full song list. made counts how
    // often that function runs.
    const SongMenuSongs songs{song("a", "A"), false, [&] {
                                  ++made;
                                  return std::vector<Song>{song("a", "A"), song("b", "B")};
                              }};
    const MenuItem menu = songMenuFor(songs, false, {}, actions);
    menu.find("Play Next")->action();
    menu.find("Add to Queue")->action();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"next later", "queue later"}));
    EXPECT_EQ(made, 0) << "no song is made on the menu's thread";
}

TEST(SongMenu, ShareEnablingOnlineAndOffline) {
    struct Case {
        bool offline;
        std::size_t songs;
        bool creating;
        std::vector<bool> enabled;
    };
    // Online, one song enables all three links and two songs only the Navidrome link. Offline
    // enables none. creating leaves each item's own enabling as it is but disables the Share
    // submenu itself, checked below.
    const Case cases[] = {
        {false, 1, false, {true, true, true}},   {false, 2, false, {true, false, false}},
        {true, 1, false, {false, false, false}}, {true, 2, false, {false, false, false}},
        {false, 1, true, {true, true, true}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        recorder.offline = c.offline;
        recorder.creating = c.creating;
        std::vector<Song> songs;
        for (std::size_t i = 0; i < c.songs; ++i)
            songs.push_back(song("s" + std::to_string(i), "S"));
        const auto menu = songMenu(songs, false, {}, recorder.actions());
        const MenuItem* share = menu->find("Share");
        ASSERT_NE(share, nullptr);
        std::vector<bool> enabled;
        for (const MenuItem& item : share->items)
            enabled.push_back(item.enabled);
        const std::string which = "offline " + std::to_string(c.offline) + ", songs " +
                                  std::to_string(c.songs) + ", creating " + std::to_string(c.creating);
        EXPECT_EQ(enabled, c.enabled) << which;
        // One control: its symbol, and disabled as a whole while a link is made.
        EXPECT_EQ(share->symbol, "square.and.arrow.up") << which;
        EXPECT_EQ(share->enabled, !c.creating) << which;
    }
}

// The title follows the first song's state. For starred a followed by plain b, "Remove from
// Favorites" acts on a only. For plain b, starred a and plain c, "Add to Favorites" skips a and
// acts on b and c. Songs already in the named state are left alone.
TEST(SongMenu, FavouriteItemActsOnlyOnSongsItWouldChange) {
    struct Case {
        std::vector<Song> songs;
        const char* title;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{starred("a"), song("b", "b")}, "Remove from Favorites", {"favorite a"}},
        {{song("b", "b"), starred("a"), song("c", "c")}, "Add to Favorites", {"favorite b", "favorite c"}},
        {{starred("a"), starred("b")}, "Remove from Favorites", {"favorite a", "favorite b"}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        const auto menu = songMenu(c.songs, false, {}, recorder.actions());
        const MenuItem* item = menu->find(c.title);
        ASSERT_NE(item, nullptr) << c.title;
        item->action();
        EXPECT_EQ(recorder.calls, c.calls) << c.title;
    }
}

// With the rating-only flag the menu holds just the six rating items, and the passed playlist is
// ignored. "5 stars" rates the one song with 5.
TEST(SongMenu, RatingOnlyMenuRatesItsSong) {
    Recorder recorder;
    const auto menu = songMenu({song("a", "A")}, true, {playlist("p", "P")}, recorder.actions());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titles(),
              (std::vector<std::string>{"No Rating", "1 stars", "2 stars", "3 stars", "4 stars", "5 stars"}));
    menu->find("5 stars")->action();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"rate a 5"});
}

// Every item as "title enabled", submenus indented, separators as "-".
void describe(const MenuItem& menu, std::vector<std::string>& out, const std::string& indent = "") {
    for (const MenuItem& item : menu.items) {
        out.push_back(indent + (item.kind == MenuItem::Kind::separator ? "-" : item.title) +
                      (item.enabled ? "" : " (disabled)"));
        // Recursion covers every item. A leaf has no items, so the call returns at once.
        describe(item, out, indent + "  ");
    }
}

// Runs every action of the menu, depth first.
void runAll(const MenuItem& menu) {
    for (const MenuItem& item : menu.items) {
        // Separators and submenu headers carry no action and are skipped. A submenu's items run
        // right after their parent.
        if (item.action) item.action();
        runAll(item);
    }
}

TEST(SongMenu, ASelectionsMenuIsTheMenuOfItsSongsCopiedOut) {
    // Display order (by duration) is neither the list's nor the order of
    // the row identifiers as text ("10:…" before "2:…"). Songs with an
    // artist can be shared to the catalogue on their own.
    std::vector<Song> list;
    for (int i = 0; i < 12; ++i) {
        Song s = song("s" + std::to_string(i), "Song " + std::to_string(i));
        // 7 and 12 share no factor, so the 12 durations differ. Sorting by duration shows s0, s7,
        // s2, s9, s4, s11, s6, s1, s8, s3, s10, s5. Songs with an index that is a multiple of 3
        // get an artist, and s1, s5 and s9 are starred.
        s.duration = 100.0 + static_cast<double>((i * 7) % 12);
        if (i % 3 == 0) s.artist = "Artist";
        if (i % 4 == 1) s.starred = "2024-01-01T00:00:00Z";
        list.push_back(std::move(s));
    }
    PreparedSongRows rows = PreparedSongRows::make(std::make_shared<const std::vector<Song>>(list),
                                                   comparators(SongTableSort::duration), std::stop_token());
    // An edit the rows show and the list does not: s2 starred.
    Song edited = list[2];
    edited.starred = "2024-02-02T00:00:00Z";
    rows.update(edited);
    std::set<std::string> everyRow;
    for (const SongTableRow& row : rows.rows())
        everyRow.insert(row.id());

    struct Case {
        const char* name;
        std::set<std::string> ids;
    };
    // "0:s1" names a position holding s0, "03:s3" has a leading zero and "x" is no row id, so only
    // s8 is found. With unknown identifiers only, both sides produce no menu. In "first by text",
    // s7 is shown first although "10:s10" sorts first as text.
    const Case cases[] = {
        {"one shareable", {"3:s3"}},
        {"one not shareable", {"4:s4"}},
        {"one starred", {"5:s5"}},
        {"one edited to starred", {"2:s2"}},
        {"several, first in display order starred", {"10:s10", "9:s9", "1:s1"}},
        {"several, first shareable and not starred, later ones starred", {"6:s6", "1:s1", "5:s5"}},
        {"several, first by text not first shown", {"10:s10", "2:s2", "7:s7"}},
        {"one named among unknown identifiers", {"0:s1", "03:s3", "8:s8", "x"}},
        {"unknown identifiers only", {"0:s1", "12:s12"}},
        {"every row", everyRow},
    };
    for (const bool offline : {false, true})
        for (const Case& c : cases) {
            const std::string which = std::string(c.name) + (offline ? ", offline" : "");
            Recorder copied;
            Recorder shared;
            for (Recorder* recorder : {&copied, &shared})
                recorder->offline = offline;
            const std::vector<Playlist> playlists{playlist("p", "P")};
            auto actions = [&](Recorder& recorder) {
                SongMenuActions a = recorder.actions();
                // Replaces the recorder's rule. Beyond the Navidrome link, a destination needs a
                // single song that has an artist, so shareability depends on which song the menu
                // takes as first.
                a.canShare = [offline](const Song& first, bool single, SongShareDestination d) {
                    return !offline && (d == SongShareDestination::navidrome || (single && first.artist));
                };
                return a;
            };
            // The reference menu is built from the selection copied out. The menu under test gets
            // the rows, the ids and a producer of the selection in display order. The two menus
            // must exist together, describe alike, and record the same calls when all their
            // actions run.
            const auto expected = songMenu(rows.selectedSongs(c.ids), false, playlists, actions(copied));
            const auto songs = selectionMenuSongs(
                rows, c.ids,
                rows.selectedSongsInDisplayOrder(std::make_shared<const std::set<std::string>>(c.ids)));
            ASSERT_EQ(songs.has_value(), expected.has_value()) << which;
            if (!songs) continue;
            const MenuItem menu = songMenuFor(*songs, false, playlists, actions(shared));
            std::vector<std::string> want, got;
            describe(*expected, want);
            describe(menu, got);
            EXPECT_EQ(got, want) << which;
            runAll(*expected);
            runAll(menu);
            EXPECT_EQ(shared.calls, copied.calls) << which;
        }
}

} // namespace
} // namespace sorvalind::test
