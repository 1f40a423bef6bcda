#pragma once
// A page that scrolls as one: a frameless scroll area fills the page and
// carries a content widget as wide as the page, so nothing scrolls sideways.
// The content alone paints the background, in the window's colour.
//
// GUI thread only.

#include <QString>

class QScrollArea;
class QWidget;

namespace sorvalind {

// Fills `page` with the scroll area, named `name`, and returns it; its
// widget() is the content to lay the page out in.
QScrollArea* addPageScroll(QWidget* page, const QString& name);

} // namespace sorvalind
