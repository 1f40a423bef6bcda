#include "shell/demo_page.h"

#include "shell/demo_session.h"
#include "shell/progress_frame.h"

#include "kit/plain_text.h"
#include "kit/text_styles.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sorvalind {

DemoPage::DemoPage(const DemoSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const ProgressFrame progress = makeProgressFrame(QString::fromUtf8(preparingText), this);
    bar_ = progress.bar;
    status_ = progress.label;
    // The failure's message goes under the line, as long as it is.
    failure_ = plainLabel(QString(), progress.frame);
    failure_->setObjectName(QStringLiteral("demoFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applySecondaryStyle(failure_);
    // Across the frame's width: an aligned label would keep the width of its
    // hint and cut the lines it wraps.
    auto* frameLayout = static_cast<QVBoxLayout*>(progress.frame->layout());
    frameLayout->insertWidget(frameLayout->indexOf(status_) + 1, failure_);
    layout->addWidget(progress.frame);
    watch_.watch(session_.failure(), [this] { update(); });
    update();
}

void DemoPage::update() {
    const std::optional<std::string>& failure = session_.failure().value();
    bar_->setVisible(!failure);
    setPlainText(status_, QString::fromUtf8(failure ? failedText : preparingText));
    setPlainText(failure_, failure ? QString::fromStdString(*failure) : QString());
    failure_->setVisible(failure.has_value());
}

} // namespace sorvalind
