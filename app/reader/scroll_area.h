#pragma once
// The program's scroll area: Qt's own, read by a screen reader as Qt reads
// one (its viewport, then each scroll bar and the corner while they show),
// save that a child asked for by a number it no longer has is none. A
// reader asks for the children one by one by the count it read a moment
// before; meanwhile a page that fills or empties shows or hides its scroll
// bar. Qt's reading of a scroll area (6.4) takes any number at its word and
// hands a number past the end, read from beyond its list, to the
// accessibility cache as an object: the program ends.
//
// GUI thread only.

#include <QScrollArea>

namespace sorvalind {

class ScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollArea(QWidget* parent = nullptr);
};

} // namespace sorvalind
