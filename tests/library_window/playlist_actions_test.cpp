// The sidebar's playlist actions over a real model: delete asks first only
// when it can reach the server, drops add the page's songs, the prompts
// send the name as typed. Screenshots of the frame in its states.

#include "library_window_fixture.h"

#include "library_window/error_banner.h"
#include "library_window/library_sidebar.h"
#include "library_window/playlist_name_prompt.h"

#include "songs/song_drag.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include <future>

namespace sorvalind::test {
namespace {

// Only the id and title are set; every other field keeps its default, which is all the window
// needs from songs handed over for a new playlist.
Song titled(std::string id, std::string title) {
    Song song;
    song.id = std::move(id);
    song.title = std::move(title);
    return song;
}

// The window dimmed with `dialog` near its top, as the desktop shows a
// window-modal dialog. The desktop draws the dialog's title bar, which a
// grab leaves out: a plain strip with its title stands in for it.
QPixmap withDialog(QWidget& window, QWidget& dialog) {
    QPixmap frame = window.grab();
    // The dialog is sized to its layout before it is grabbed, so the pasted pixmap has the size
    // the dialog would open at rather than whatever size it last had.
    dialog.adjustSize();
    const QPixmap content = dialog.grab();
    const QString title = dialog.windowTitle();
    // An untitled dialog gets no strip at all, so its content starts at the box's top edge.
    const int bar = title.isEmpty() ? 0 : 28;
    // The box is centred across the frame and 80 pixels from its top. For example, a 1180-wide
    // frame and a 400×150 dialog with a title give a box at x 390, y 80, 400 wide and 178 high,
    // the extra 28 being the title strip.
    const QRect box((frame.width() - content.width()) / 2, 80, content.width(), content.height() + bar);
    QPainter painter(&frame);
    // The whole frame is dimmed first, so the dialog painted afterwards stands undimmed on top of
    // it.
    painter.fillRect(frame.rect(), QColor(0, 0, 0, 60));
    if (bar > 0) {
        const QRect strip(box.topLeft(), QSize(box.width(), bar));
        // The strip takes the window's own background colour, slightly darkened, so it reads as a
        // title bar in both light and dark palettes.
        painter.fillRect(strip, window.palette().color(QPalette::Window).darker(108));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(window.palette().color(QPalette::WindowText));
        painter.drawText(strip, Qt::AlignCenter, title);
    }
    // The content goes below the strip, or at the box's top when there is no title.
    painter.drawPixmap(box.left(), box.top() + bar, content);
    painter.setPen(QColor(0, 0, 0, 90));
    // Shrinking the rectangle by one pixel on the right and bottom keeps the one-pixel outline
    // inside the box, since a drawn rectangle covers one pixel more than its size.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    return frame;
}

using namespace std::chrono_literals;

class PlaylistActions : public LibraryWindowFixture {
protected:
    // at() throws for an index past the end, so a fixture with too few playlists fails loudly. The
    // playlist is returned by value, so it keeps the same id and name after the model changes.
    Playlist playlist(std::size_t index) { return model->playlists().value().at(index); }

    void shootWithDialog(QWidget& dialog, const std::string& name) {
        // Settling first lets pending layout and paint events run, so the grabbed window shows its
        // current state.
        settle();
        QLabel composed;
        composed.setPixmap(withDialog(*window, dialog));
        composed.resize(composed.pixmap().size());
        screenshot(composed, name.c_str());
    }
};

TEST_F(PlaylistActions, DeleteAsksFirstAndCancelSendsNothing) {
    show();
    const Playlist doomed = playlist(0);
    window->confirmDeletePlaylist(doomed);
    QMessageBox* box = window->openConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete “%1”?").arg(QString::fromStdString(doomed.name)));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("Delete"));
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    // Cancel is the default button, so Return in the box deletes nothing.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    box->button(QMessageBox::Cancel)->click();
    // The settle gives any request that the cancel might have queued a chance to be sent before
    // the count is checked.
    settle();
    EXPECT_EQ(requests("deletePlaylist"), 0u);

    window->confirmDeletePlaylist(doomed);
    ASSERT_NE(window->openConfirmation(), nullptr);
    window->openConfirmation()->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(waitUntil([&] { return requests("deletePlaylist") == 1; }));
    // Waiting for two playlists relies on the fixture starting with three, one more than remains
    // after this delete.
    ASSERT_TRUE(waitUntil([&] { return model->playlists().value().size() == 2; }));
    settle();
    // The settle lets the sidebar rebuild from the new list; afterwards the deleted playlist's
    // route has no row.
    EXPECT_FALSE(window->sidebar()->tree()->indexOf("playlist:" + doomed.id).isValid());
}

TEST_F(PlaylistActions, DeleteOfflineDoesNothingAtAll) {
    show();
    // Offline mode is forced and awaited, so the delete below runs with the model already
    // reporting offline.
    model->setForceOfflineMode(true);
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
    settle();
    window->confirmDeletePlaylist(playlist(0));
    // Offline there is no box to answer: the delete neither asks, nor sends a request, nor reports
    // an error.
    EXPECT_EQ(window->openConfirmation(), nullptr);
    settle();
    EXPECT_EQ(requests("deletePlaylist"), 0u);
    EXPECT_EQ(model->error().value(), std::nullopt);
}

TEST_F(PlaylistActions, TheMenuOffersRenameDownloadAndDelete) {
    show(QSize(780, 540));
    QMenu* menu = window->popupPlaylistMenu(playlist(1), window->mapToGlobal(QPoint(60, 200)));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Rename…"), QStringLiteral("Download"), QStringLiteral("-"),
                                   QStringLiteral("Delete Playlist")}));
    QStringList qualities;
    // The second item, "Download", carries a submenu with one entry per quality.
    for (QAction* action : menu->actions()[1]->menu()->actions())
        qualities << action->text();
    EXPECT_EQ(qualities, (QStringList{QStringLiteral("Original quality"), QStringLiteral("MP3 · 192 kbps"),
                                      QStringLiteral("MP3 · 256 kbps"), QStringLiteral("MP3 · 320 kbps")}));
    // The popup is closed so it does not stay open over the window once the test ends.
    menu->close();
    settle();
}

TEST_F(PlaylistActions, DropsAddTheSongsOfThePageAndRefuseUnknownOnes) {
    show();
    model->setRoute(std::string("Songs"));
    settle();
    ASSERT_TRUE(loaded("Songs"));
    const auto songs = model->songs().value();
    ASSERT_GE(songs->size(), 3u);
    const Playlist target = playlist(2);

    QMimeData rows;
    // The plain text holds only the third song, while the list format holds three entries with a
    // duplicate. The request below carries all three ids in list order, so the list format is
    // preferred over the text and duplicates are sent as they are.
    rows.setText(QString::fromStdString(SongDrag{(*songs)[2].id, 2}.encode()));
    rows.setData(QString::fromLatin1(SongDrag::listMimeType),
                 QByteArray::fromStdString(
                     SongDrag::encodeList({{(*songs)[2].id, 2}, {(*songs)[0].id, 0}, {(*songs)[2].id, 2}})));
    EXPECT_TRUE(window->dropOnPlaylist(target, rows));
    ASSERT_TRUE(waitUntil([&] { return requests("updatePlaylist") == 1; }));
    const auto sent = world.server().requests();
    // The result of find_if is dereferenced without a check; the wait above already proved that
    // one updatePlaylist request was sent.
    const auto update = std::find_if(sent.begin(), sent.end(), [](const loopback::FakeRequest& r) {
        return r.restMethod == "updatePlaylist";
    });
    EXPECT_EQ(update->param("playlistId"), target.id);
    EXPECT_EQ(update->paramValues("songIdToAdd"),
              (std::vector<std::string>{(*songs)[2].id, (*songs)[0].id, (*songs)[2].id}));

    QMimeData unknown;
    unknown.setText(QStringLiteral("so-404"));
    // An id the library does not know is refused before any request is made; a known bare id in
    // plain text is accepted.
    EXPECT_FALSE(window->dropOnPlaylist(target, unknown));
    QMimeData bare;
    bare.setText(QString::fromStdString((*songs)[1].id));
    EXPECT_TRUE(window->dropOnPlaylist(target, bare));
    // The count reaching exactly two confirms that the refused drop sent nothing.
    ASSERT_TRUE(waitUntil([&] { return requests("updatePlaylist") == 2; }));

    // Through the sidebar: a drop on the playlist's row is taken, one on a library row is not.
    SidebarTree* tree = window->sidebar()->tree();
    // Each drop goes to the viewport as a real drag would arrive: enter, then move, then drop, all
    // at the centre of the target row. The lambda returns whether the view accepted the drop.
    const auto dropAt = [&](const QModelIndex& index, const QMimeData& data) {
        const QPoint at = tree->visualRect(index).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        return drop.isAccepted();
    };
    EXPECT_TRUE(dropAt(tree->indexOf("playlist:" + target.id), rows));
    ASSERT_TRUE(waitUntil([&] { return requests("updatePlaylist") == 3; }));
    // Neither a library row nor the New Playlist row takes songs; the count stays at the three
    // updates already made.
    EXPECT_FALSE(dropAt(tree->indexOf(std::string("Albums")), rows));
    EXPECT_FALSE(dropAt(tree->newPlaylistRow(), rows));
    settle();
    EXPECT_EQ(requests("updatePlaylist"), 3u);
}

TEST_F(PlaylistActions, PromptsSendTheNameAsTypedAndRefuseOnlySpaces) {
    show();
    std::vector<Song> songs{titled("so-1", "One")};
    // Handing the model songs for a new playlist opens the name prompt; the window takes the songs
    // and clears the model's value.
    model->setNewPlaylistSongs(songs);
    settle();
    EXPECT_EQ(model->newPlaylistSongs().value(), std::nullopt) << "the window takes the songs";
    PlaylistNamePrompt* prompt = window->openPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New Playlist"));
    EXPECT_EQ(prompt->confirmButton()->text(), QStringLiteral("Create"));
    // Create stays disabled both for an empty field and for one holding only spaces.
    EXPECT_FALSE(prompt->confirmButton()->isEnabled());
    prompt->field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(prompt->confirmButton()->isEnabled());
    prompt->field()->setText(QStringLiteral(" Night Drive "));
    ASSERT_TRUE(prompt->confirmButton()->isEnabled());
    prompt->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requests("createPlaylist") == 1; }));
    const auto sent = world.server().requests();
    const auto create = std::find_if(sent.begin(), sent.end(), [](const loopback::FakeRequest& r) {
        return r.restMethod == "createPlaylist";
    });
    // The name is sent as typed, with its leading and trailing spaces kept.
    EXPECT_EQ(create->param("name"), " Night Drive ");
    EXPECT_EQ(create->paramValues("songId"), (std::vector<std::string>{"so-1"}));

    // The sidebar's New Playlist row opens an empty prompt.
    SidebarTree* tree = window->sidebar()->tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->newPlaylistRow()).center());
    ASSERT_NE(window->openPrompt(), nullptr);
    EXPECT_EQ(window->openPrompt()->windowTitle(), QStringLiteral("New Playlist"));
    EXPECT_EQ(window->openPrompt()->field()->text(), QString());
    // Clicking the New Playlist row only opens the prompt and leaves the route unchanged.
    EXPECT_EQ(model->route().value(), "Home") << "the row is no route";
    window->openPrompt()->reject();
    settle();

    // Rename opens on the old name, selected: what the user types replaces it.
    window->openRenamePlaylist(playlist(0));
    settle();
    prompt = window->openPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(prompt->field()->text().toStdString(), playlist(0).name);
    EXPECT_EQ(prompt->focusWidget(), prompt->field());
    // The whole old name is selected and the field has focus, so the typed text replaces it
    // instead of being appended.
    EXPECT_EQ(prompt->field()->selectedText().toStdString(), playlist(0).name);
    QTest::keyClicks(prompt->field(), QStringLiteral("Road Trip"));
    EXPECT_EQ(prompt->field()->text(), QStringLiteral("Road Trip"));
    // Return in the field confirms the prompt just as the Save button would.
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    // This is the first updatePlaylist of this test, since the create above sends createPlaylist.
    ASSERT_TRUE(waitUntil([&] { return requests("updatePlaylist") == 1; }));
    const auto renames = world.server().requests();
    const auto rename = std::find_if(renames.begin(), renames.end(), [](const loopback::FakeRequest& r) {
        return r.restMethod == "updatePlaylist";
    });
    EXPECT_EQ(rename->param("name"), "Road Trip");
    settle();
}

TEST_F(PlaylistActions, Screenshots) {
    for (const QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        // The suffix keeps the two sizes' screenshots apart, for example "frame-songs-780".
        const std::string suffix = size.width() == 1180 ? "-1180" : "-780";
        // The route is set before show, so each size starts on Home.
        model->setRoute(std::string("Home"));
        show(size);
        screenshot(*window, ("frame-playlists-open" + suffix).c_str());
        window->sidebar()->setPlaylistsExpanded(false);
        settle();
        screenshot(*window, ("frame-playlists-closed" + suffix).c_str());
        window->sidebar()->setPlaylistsExpanded(true);

        // The store's queue held up, so the load stays under way for the picture.
        std::promise<void> release;
        // A shared_future can be copied, so it can be captured by value in the posted task. That
        // task blocks the repository's executor until the promise is set, and the Songs load
        // queued behind it stays under way.
        std::shared_future<void> released = release.get_future().share();
        model->repository().executor().post([released] { released.wait(); });
        model->setRoute(std::string("Songs"));
        ASSERT_TRUE(waitUntil([&] { return model->loading().value(); }));
        settle();
        screenshot(*window, ("frame-loading" + suffix).c_str());
        // The store is released before waiting for the load, which could not finish while the
        // executor was held.
        release.set_value();
        ASSERT_TRUE(loaded("Songs"));
        settle();
        screenshot(*window, ("frame-songs" + suffix).c_str());

        model->showError("The connection to the server was lost. Your downloaded music is still available.");
        settle();
        screenshot(*window, ("frame-error-banner" + suffix).c_str());
        // The error is cleared so the banner does not appear in the later screenshots.
        model->clearError();

        window->confirmDeletePlaylist(playlist(0));
        settle();
        ASSERT_NE(window->openConfirmation(), nullptr);
        QMessageBox* box = window->openConfirmation();
        shootWithDialog(*box, "frame-delete-confirmation" + suffix);
        // The confirmation is cancelled, so the playlist list stays the same for the rename below.
        box->button(QMessageBox::Cancel)->click();
        settle();

        // The name prompts: Create is disabled while the name is blank.
        window->openNewPlaylist();
        settle();
        PlaylistNamePrompt* prompt = window->openPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_FALSE(prompt->confirmButton()->isEnabled());
        shootWithDialog(*prompt, "frame-new-playlist-blank" + suffix);
        prompt->field()->setText(QStringLiteral("Road Trip"));
        EXPECT_TRUE(prompt->confirmButton()->isEnabled());
        shootWithDialog(*prompt, "frame-new-playlist" + suffix);
        prompt->reject();
        settle();
        window->openRenamePlaylist(playlist(1));
        settle();
        prompt = window->openPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->confirmButton()->isEnabled());
        shootWithDialog(*prompt, "frame-rename-playlist" + suffix);
        prompt->reject();
        settle();
        // Destroying the window makes the next size's show build a fresh one.
        window.reset();
    }
}

} // namespace
} // namespace sorvalind::test
