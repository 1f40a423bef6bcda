#pragma once
// A widget's accessible name and description, set only when they change.
// Qt tells the screen reader of every set, the same text included, so a view
// that sets them again on each model tick (a player bar on each position
// step) would have the reader take in the same name many times a second.
//
// GUI thread only.

#include <QString>

class QWidget;

namespace sorvalind {

void updateAccessibleName(QWidget& widget, const QString& name);
void updateAccessibleDescription(QWidget& widget, const QString& description);

} // namespace sorvalind
