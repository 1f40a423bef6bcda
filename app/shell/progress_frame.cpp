#include "shell/progress_frame.h"

#include "kit/plain_text.h"
#include "kit/text_styles.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace sorvalind {

// Builds a frame holding an indeterminate progress bar over a centred label in the secondary
// style, with equal stretches above and below so both sit in the vertical middle. It returns all
// three pointers; the frame owns the bar and the label and is itself parented to parent.
ProgressFrame makeProgressFrame(const QString& text, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->addStretch(1);
    auto* bar = new QProgressBar(frame);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(200);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    QLabel* label = plainLabel(text, frame);
    label->setObjectName(QStringLiteral("progressLabel"));
    label->setAlignment(Qt::AlignCenter);
    applySecondaryStyle(label);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return {frame, bar, label};
}

} // namespace sorvalind
