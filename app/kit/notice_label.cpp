/*
 * Gives NoticeLabel an accessible notification named by its text, and re-announces a notice by
 * sending a hide and show pair. setNotice() does this for asShown labels whenever the text
 * changes. tellingNow_ marks that pair, so that isUntoldShowing() lets it through while flagging
 * the other show and hide events of whenAsked labels.
 */
#include "kit/notice_label.h"

#include "kit/accessible_factory.h"
#include "kit/plain_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

namespace sorvalind {
namespace {

class NoticeLabelAccessible final : public QAccessibleWidget {
public:
    explicit NoticeLabelAccessible(NoticeLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<NoticeLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

void tell(NoticeLabel* label, QAccessible::Event type) {
    QAccessibleEvent event(label, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

NoticeLabel::NoticeLabel(QWidget* parent, Telling telling) : QLabel(parent), telling_(telling) {
    installAccessibleOnce<NoticeLabel, NoticeLabelAccessible>();
    setTextFormat(Qt::PlainText);
}

void NoticeLabel::setNotice(const QString& notice) {
    // Setting the same text again announces nothing, so repeating a notice needs tellAgain().
    if (notice == text()) return;
    setPlainText(this, notice);
    // QLabel told the new name; a reader speaks a notification only as it
    // shows.
    if (telling_ == Telling::asShown) tellAgain();
}

void NoticeLabel::tellAgain() {
    if (!isVisible() || text().isEmpty() || !QAccessible::isActive()) return;
    // The flag is true only while the two events are sent; isUntoldShowing() uses it to tell them
    // from ordinary showing.
    tellingNow_ = true;
    tell(this, QAccessible::ObjectHide);
    tell(this, QAccessible::ObjectShow);
    tellingNow_ = false;
}

bool NoticeLabel::isUntoldShowing(const QAccessibleEvent& event) {
    if (event.type() != QAccessible::ObjectShow && event.type() != QAccessible::ObjectHide) return false;
    const auto* label = qobject_cast<const NoticeLabel*>(event.object());
    // Objects that are not NoticeLabels fail the qobject_cast and count as news.
    return label != nullptr && label->telling_ == Telling::whenAsked && !label->tellingNow_;
}

} // namespace sorvalind
