/*
 * Shows one message at a time, the model's error before the playback error, in a bar with a
 * warning symbol, selectable text and a dismiss button offered only for the model's error. present
 * records the wanted message; while the pointer is busy it waits, through a single-shot timer or
 * until the button's release, otherwise apply shows it at once. notePointer, registered as an
 * application key rule, tracks buttons held in this window and the time since the last press or
 * release. A difference between shown_ and wanted_ is what marks a change as waiting.
 */
#include "library_window/error_banner.h"

#include "kit/accessible_factory.h"
#include "kit/key_rules.h"
#include "kit/notice_label.h"
#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvalind {

std::optional<BannerMessage> bannerMessage(const std::optional<std::string>& modelError,
                                           const std::optional<std::string>& playbackError) {
    // When both errors are set the model's wins and is dismissable; the playback error shows only
    // when the model has none.
    if (modelError) return BannerMessage{*modelError, true};
    if (playbackError) return BannerMessage{*playbackError, false};
    return std::nullopt;
}

namespace {

class ErrorBannerAccessible final : public QAccessibleWidget {
public:
    explicit ErrorBannerAccessible(ErrorBanner* banner)
        : QAccessibleWidget(banner, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        // The accessible name is message(), which is empty while nothing is shown even if the
        // label still holds old text.
        if (kind == QAccessible::Name) return static_cast<ErrorBanner*>(widget())->message();
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent) {
    installAccessibleOnce<ErrorBanner, ErrorBannerAccessible>();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    // darker(104) gives a background a little darker than the window's own.
    palette.setColor(QPalette::Window, palette.color(QPalette::Window).darker(104));
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* symbol = new QLabel(bar);
    symbol->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle"), QSize(16, 16),
                                   QColor(255, 149, 0), devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignTop);
    message_ = new NoticeLabel(bar);
    message_->setObjectName(QStringLiteral("errorMessage"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextStyle(message_, TextStyle::callout);
    row->addWidget(message_, 1, Qt::AlignTop);
    dismiss_ = new QToolButton(bar);
    dismiss_->setAutoRaise(true);
    dismiss_->setIcon(symbolIcon(QStringLiteral("xmark"), palette.color(QPalette::WindowText)));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss error"));
    dismiss_->setToolTip(QStringLiteral("Dismiss error"));
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    outer->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);
    // Only the signal is emitted; clearing the error and calling present again is left to the
    // listener.
    connect(dismiss_, &QToolButton::clicked, this, &ErrorBanner::dismissed);
    // Starts hidden, matching shown_ and wanted_ both being empty.
    setVisible(false);
    hold_ = new QTimer(this);
    hold_->setSingleShot(true);
    // On timeout present runs again with the still wanted message and checks the pointer afresh,
    // so it may wait once more.
    connect(hold_, &QTimer::timeout, this, [this] { present(wanted_); });
    if (KeyRules* rules = KeyRules::instance())
        rules->add(KeyRule::errorBannerWaitsForThePointer, this, [this](QObject* watched, QEvent* event) {
            notePointer(watched, *event);
            // Returning false lets the event go on to its target untouched.
            return false;
        });
}

ErrorBanner::~ErrorBanner() {
    // Removes the rule so its lambda, which captures this, is never called after destruction.
    if (KeyRules* rules = KeyRules::instance()) rules->remove(KeyRule::errorBannerWaitsForThePointer, this);
}

void ErrorBanner::present(const std::optional<BannerMessage>& message) {
    wanted_ = message;
    // Wanted equals shown, so any pending wait is cancelled; e.g. a message that changed and
    // changed back during a double-click leaves the banner as it was.
    if (wanted_ == shown_) {
        hold_->stop();
        return;
    }
    if (pointerBusy()) {
        // Looked at again when the interval has passed; a held button
        // starts it again on its release.
        if (held_ == Qt::NoButton)
            hold_->start(std::max<qint64>(1, QGuiApplication::styleHints()->mouseDoubleClickInterval() -
                                                 sincePointer_.elapsed()));
        return;
    }
    apply(wanted_);
}

void ErrorBanner::tellAgain(const QString& message) {
    // Repeats only when something is shown, no change is waiting, the text is the same, the banner
    // is visible and an accessibility client is active.
    if (!shown_ || isHolding() || message != this->message() || !isVisible() || !QAccessible::isActive())
        return;
    message_->tellAgain();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void ErrorBanner::apply(const std::optional<BannerMessage>& message) {
    // Taken before shown_ changes, so newText compares against the message shown until now.
    const QString before = this->message();
    shown_ = message;
    if (!message) {
        setVisible(false);
        return;
    }
    // Read before setVisible(true), so it is true only when the banner was hidden until this call.
    const bool appearing = isHidden();
    message_->setNotice(QString::fromStdString(message->text));
    dismiss_->setVisible(message->dismissable);
    setVisible(true);
    const bool newText = this->message() != before;
    // No event is sent without an accessibility client, or when the banner was already showing
    // these same words.
    if (!QAccessible::isActive() || !(appearing || newText)) return;
    if (newText) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool ErrorBanner::pointerBusy() const {
    // Busy while any button is held, or within one double-click interval of the last press or
    // release in this window.
    return held_ != Qt::NoButton ||
           (sincePointer_.isValid() &&
            sincePointer_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void ErrorBanner::notePointer(QObject* watched, const QEvent& event) {
    const QEvent::Type type = event.type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Its own dismiss button hides it at once.
        if (widget && widget->window() == window() && widget != this && !isAncestorOf(widget)) {
            held_ = static_cast<const QMouseEvent&>(event).buttons();
            sincePointer_.restart();
            // After a release, present sees the pointer busy for a fresh interval and starts the
            // timer for it.
            if (isHolding()) present(wanted_);
        } else if (widget && type == QEvent::MouseButtonRelease && held_ != Qt::NoButton) {
            // A press that opened a popup (a context menu, a drop-down's
            // list) has its release go to the popup, never to this window.
            held_ = static_cast<const QMouseEvent&>(event).buttons();
            if (isHolding()) present(wanted_);
        }
    }
}

QString ErrorBanner::message() const {
    // Empty when nothing is shown, even while the label keeps its last text.
    return shown_ ? message_->text() : QString();
}

QString ErrorBanner::text() const {
    // Unlike message(), empty whenever the banner is hidden relative to its parent.
    return isVisibleTo(parentWidget()) ? message_->text() : QString();
}

} // namespace sorvalind
