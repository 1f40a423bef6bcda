#pragma once
// A widget's accessible name and description, set only when they change.
// Qt tells the screen reader of every set, the same text included, so a view
// that sets them again on each model tick (a player bar on each position
// step) would have the reader take in the same name many times a second.
// A control that has the keyboard is told to a reader afresh once its name
// or description changed (reader/reader_retelling.h).
//
// GUI thread only.

#include <QString>

class QLineEdit;
class QWidget;

namespace sorvalind {

void updateAccessibleName(QWidget& widget, const QString& name);
void updateAccessibleDescription(QWidget& widget, const QString& description);
// A widget's tooltip, which a reader reads as its description: Qt tells a
// reader of a new description but of no new tooltip, so the description is
// set with it, and each new help is told once.
void updateToolTip(QWidget& widget, const QString& help);
// A field whose placeholder is its description while it is empty (as Qt
// reads it) tells a reader that its description changed as it fills or
// empties: a reader keeps a description until told.
void tellPlaceholderDescription(QLineEdit& field);

} // namespace sorvalind
