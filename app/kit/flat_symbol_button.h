#pragma once
// How the borderless symbol buttons of page headers paint: the symbol and
// the focus frame as the style draws them, without the style's panel for a
// hovered or pressed button. That panel is a light bevel: under a white
// symbol on a dark header it leaves a plain white square. The hover shows,
// where the button has nothing of its own for it, as a faint rounded wash of
// `wash` (none while invalid), which shows on a light and a dark header
// alike.
//
// GUI thread only (painting).

class QColor;
class QStyleOptionToolButton;
class QToolButton;

namespace sorvalind {

// For `button`'s paint event, with the option the button gives itself.
void paintFlatSymbolButton(QToolButton& button, QStyleOptionToolButton option, const QColor& wash);

} // namespace sorvalind
