#pragma once
// A busy indicator over a line of text, centred in a frame that fills its
// place: what the main window shows while it waits for the library.
//
// GUI thread only.

#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

namespace sorvalind {

struct ProgressFrame {
    QWidget* frame;
    QProgressBar* bar;
    // Named "progressLabel".
    QLabel* label;
};

ProgressFrame makeProgressFrame(const QString& text, QWidget* parent);

} // namespace sorvalind
