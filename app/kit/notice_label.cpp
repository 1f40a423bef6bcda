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

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent) {
    installAccessibleOnce<NoticeLabel, NoticeLabelAccessible>();
    setTextFormat(Qt::PlainText);
}

void NoticeLabel::setNotice(const QString& notice) {
    if (notice == text()) return;
    setPlainText(this, notice);
    // QLabel told the new name; a reader speaks a notification only as it
    // shows.
    if (!isVisible() || notice.isEmpty() || !QAccessible::isActive()) return;
    tell(this, QAccessible::ObjectHide);
    tell(this, QAccessible::ObjectShow);
}

} // namespace sorvalind
