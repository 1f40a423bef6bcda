/*
 * Makes LinkArea a button around a content widget that acts only while linked, with an accessible
 * object that reports it as a link in either state. The private constructor lays the content out
 * and applies the unlinked state; the public constructors add a focus ring, either along the
 * content's outline or around a label's drawn text. setLinked() switches the focus policy, cursor,
 * keyboard focus and reader state together. keyPressEvent() and hitButton() gate pressing on
 * linked_, and the accessible object reads isLinked() to offer or withhold its Press action.
 */
#include "kit/link_area.h"

#include "kit/focus_home.h"
#include "kit/focus_ring.h"
#include "reader/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace sorvalind {
namespace {

class LinkAreaAccessible final : public QAccessibleWidget {
public:
    explicit LinkAreaAccessible(LinkArea* area) : QAccessibleWidget(area, QAccessible::Link) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The area is focusable only while linked; unlinked it is also disabled, and a widget that
        // is already disabled stays disabled.
        state.focusable = area()->isLinked();
        state.disabled = state.disabled || !area()->isLinked();
        return state;
    }
    QStringList actionNames() const override {
        return area()->isLinked() && area()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        // The same conditions are checked again, so a Press that the action list would not offer
        // does nothing.
        if (name == pressAction() && area()->isLinked() && area()->isEnabled()) area()->click();
    }

private:
    LinkArea* area() const { return static_cast<LinkArea*>(widget()); }
};

} // namespace

LinkArea::LinkArea(QWidget* content, QWidget* parent) : QAbstractButton(parent), content_(content) {
    installAccessibleOnce<LinkArea, LinkAreaAccessible>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The area takes the content's size policy, so a layout sizes it as it would size the content.
    setSizePolicy(content->sizePolicy());
    // linked_ already starts false, but QAbstractButton's StrongFocus differs from NoFocus, so
    // this call gets past the early return and applies the unlinked policy and cursor. Because
    // changed is false, no reader event is sent.
    setLinked(false);
}

LinkArea::LinkArea(QWidget* content, qreal radius, QWidget* parent) : LinkArea(content, parent) {
    new FocusRing(this, content, radius);
}

LinkArea::LinkArea(QLabel* text, QWidget* parent) : LinkArea(static_cast<QWidget*>(text), parent) {
    FocusRing::outside(this, text, [text] {
        const QRect inside = text->contentsRect();
        // The ring's rectangle is where the style draws the label's text under the label's
        // alignment, clipped to the contents so that a long text cannot push it outside.
        return text->style()
            ->itemTextRect(text->fontMetrics(), inside, int(text->alignment()), true, text->text())
            .intersected(inside);
    });
}

void LinkArea::setLinked(bool linked) {
    // The call returns early only when both the flag and the focus policy already match the
    // request.
    if (linked == linked_ && focusPolicy() == (linked ? Qt::StrongFocus : Qt::NoFocus)) return;
    const bool changed = linked != linked_;
    linked_ = linked;
    setFocusPolicy(linked ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The keyboard moves on rather than staying on something that no
    // longer acts: where the window's home for it says, or else on.
    if (!linked && hasFocus() && !surrenderFocus(*this)) focusNextChild();
    // A reader learns that the link became available, or no longer is.
    if (changed && QAccessible::isActive()) {
        QAccessible::State available;
        // The disabled flag in the event names which state changed; a reader then asks for the new
        // state.
        available.disabled = true;
        QAccessibleStateChangeEvent event(this, available);
        QAccessible::updateAccessibility(&event);
    }
}

void LinkArea::paintEvent(QPaintEvent*) {
    // The content paints itself; the ring lies over it.
}

void LinkArea::keyPressEvent(QKeyEvent* event) {
    if (linked_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return and Enter click once per press; auto-repeats are swallowed rather than passed on.
        if (!event->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool LinkArea::hitButton(const QPoint& pos) const {
    // Unlinked, no point counts as a hit, so mouse presses pass through to nothing.
    return linked_ && QAbstractButton::hitButton(pos);
}

} // namespace sorvalind
