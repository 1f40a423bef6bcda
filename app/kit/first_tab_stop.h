#pragma once
// Where Tab goes first inside a part of a window: a page or a form that
// opens with the keyboard on its first control.
// GUI thread only (widgets).

class QWidget;

namespace sorvalind {

// The first control under `within`, in Tab's order, that takes Tab and is
// enabled and shown; null while it has none.
QWidget* firstTabStop(QWidget& within);

} // namespace sorvalind
