#pragma once
// Builds the library window's pages and the views beside them. The settings
// page comes from the shell; the song-list routes get the song table when a
// row worker is given. The player bar and the queue panel are slots the
// player views fill. A factory given fewer parts (as the window's own tests
// build it) makes a page showing only its name where a part is missing.
//
// GUI thread only. The worker outlives every page built with it.

#include "library_window/library_page.h"

#include <functional>
#include <memory>

class QWidget;

namespace sorvalind {

class AppModel;
class Executor;

struct PageFactory {
    // The settings page (the shell's).
    std::function<QWidget*(std::shared_ptr<AppModel>, QWidget* parent)> settingsPage;
    // Where the song table prepares its rows and the home banner samples its
    // colours; none: song lists show only their names.
    Executor* songRowWorker = nullptr;
    // The player bar and the queue panel; none: no bar / a panel with its title alone.
    std::function<QWidget*(std::shared_ptr<AppModel>, QWidget* parent)> playerBar;
    std::function<QWidget*(std::shared_ptr<AppModel>, QWidget* parent)> queuePanel;

    LibraryPage* build(const std::shared_ptr<AppModel>& model, const PageChoice& choice, const QString& title,
                       QWidget* parent) const;
    QWidget* buildQueuePanel(const std::shared_ptr<AppModel>& model, QWidget* parent) const;
};

bool isSongListPage(PageKind kind) noexcept;

} // namespace sorvalind
