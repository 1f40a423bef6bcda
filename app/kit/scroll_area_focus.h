#pragma once
// The keyboard in a scroll area whose content has controls of its own.
// GUI thread only (widgets).

class QAbstractScrollArea;

namespace sorvalind {

// The content's controls take the keyboard, and the area scrolls each into
// view as it takes it; the area itself would be a stop that shows and says
// nothing, so Tab passes it by.
void leaveFocusToContent(QAbstractScrollArea& area);

} // namespace sorvalind
