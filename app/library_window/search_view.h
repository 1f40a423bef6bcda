#pragma once
// The page shown while the search text is not empty: the model's found
// artists, albums and songs as one list with a header per kind, the songs'
// header carrying "Play Results", and an overlay for a search under way
// ("Searching…", over any earlier results) or one that found nothing. What
// a search found ("Albums (1), Songs (19)") is told to a screen reader once
// typing pauses, by a notice of its own: the keyboard stays in the search
// box, which is not read again, and a reader that speaks each key typed is
// not cut short by a result of every letter.
//
// An artist or album row ends the search before it opens the item's page; a
// song row plays the whole result list from that song and leaves the search
// open. Rows act on a single click or Return; a right click, the Menu key
// and Shift+F10 open the row's menu.
//
// GUI thread only.

#include "library_window/library_page.h"

#include "library_window/empty_state.h"

#include <QMenu>
#include <QPointer>

#include <chrono>
#include <memory>

class QLabel;
class QListView;
class QPoint;
class QPushButton;
class QTimer;

namespace sorvalind {

class AppModel;
class EmptyState;
class ModelAdapter;
class NoticeLabel;
class SearchResultDelegate;
class SearchResultsModel;

class SearchView final : public LibraryPage {
    Q_OBJECT
public:
    // How long the search text stays as it is before what it found is told.
    static constexpr std::chrono::milliseconds typingPause{800};

    SearchView(std::shared_ptr<AppModel> model, PageChoice choice, QString title, QWidget* parent = nullptr);

    QListView* list() const noexcept { return list_; }
    SearchResultsModel* results() const noexcept { return results_; }
    SearchResultDelegate* delegate() const noexcept { return delegate_; }
    QPushButton* playResultsButton() const noexcept { return playResults_; }
    // The overlay's panels; at most one is shown.
    QWidget* searchingPanel() const noexcept { return searching_; }
    EmptyState* noResultsPanel() const noexcept { return noResults_->isHidden() ? nullptr : noResults_; }

    // What a click or Return on the row does.
    void activateRow(int row);
    // The row's context menu, built now and not shown (null for a header).
    std::unique_ptr<QMenu> menuFor(int row);
    // The last menu shown, while it is open.
    QMenu* openMenu() const { return openMenu_; }
    // Another pause than `typingPause` (tests), which a pause under way
    // starts over with.
    void setTypingPause(std::chrono::milliseconds pause);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshResults();
    void refreshOverlay();
    // Tells a reader what a finished search found, once, after typing paused.
    void tellResults();
    void placeOverlay();
    void placePlayResults();
    // Shows the row's menu (none for a header): at the pointer, or under
    // the start of the row the keyboard is on.
    void popupMenu(int row, const QPoint& globalPosition);
    void popupCurrentRowMenu();
    void playResults();

    std::shared_ptr<AppModel> model_;
    ModelAdapter* adapter_;
    SearchResultsModel* results_;
    SearchResultDelegate* delegate_;
    QListView* list_;
    QPushButton* playResults_ = nullptr;
    QWidget* overlay_;
    QWidget* searching_;
    EmptyState* noResults_;
    QString told_;
    NoticeLabel* notice_;
    QTimer* typing_;
    QPointer<QMenu> openMenu_;
};

} // namespace sorvalind
