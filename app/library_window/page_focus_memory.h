#pragma once
// Where the keyboard was on each page it left for another: the tile or row
// of a grid or list it was on (as that item opened the next page), or the
// control (a home tile, a link, a button). When a page of the same route is
// built again (Back, Forward or a link to it), the keyboard goes back to
// that item or control rather than to the page's first control, as its
// scroll offset comes back. A list whose rows are still loading takes the
// keyboard at once and its item as the rows arrive, so that the last focus
// a screen reader hears of is the item's.
//
// GUI thread only.

#include "library_window/page_route.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <map>
#include <utility>

class QAbstractItemView;
class QModelIndex;

namespace sorvalind {

class LibraryPage;

class PageFocusMemory {
public:
    PageFocusMemory() = default;
    ~PageFocusMemory();
    PageFocusMemory(const PageFocusMemory&) = delete;
    PageFocusMemory& operator=(const PageFocusMemory&) = delete;

    // The page is going while the keyboard was on it: keeps the item the
    // keyboard is on, or forgets the page's item when it is on no item.
    void leave(const LibraryPage& page);
    // Gives the keyboard to the item kept for the page's route; false when
    // there is none to go back to.
    bool restore(LibraryPage& page);

private:
    struct Spot {
        // Which of the page's views or controls: its class and its place
        // among the page's widgets of that class, as a page built again
        // makes them.
        QString viewClass;
        int ordinal = 0;
        // A row of a view, or else the control itself.
        bool row = false;
        int rowNumber = 0;
        // The item's text or the control's name, so that a list that
        // changed meanwhile finds it in another row, and a control in
        // another place.
        QVariant identity;
    };
    using Key = std::pair<PageKind, std::string>;

    static QModelIndex find(const QAbstractItemView& view, const Spot& spot);
    static bool restoreControl(LibraryPage& page, const Spot& spot);
    void stopWaiting();
    void arrived();

    std::map<Key, Spot> spots_;
    // The view whose rows are awaited, and its item.
    QPointer<QAbstractItemView> waiting_;
    Spot awaited_;
    QMetaObject::Connection inserted_;
    QMetaObject::Connection reset_;
};

} // namespace sorvalind
