/*
 * Gives ScrollArea an accessible interface whose children are rebuilt from the area at each call.
 * They are the viewport, then the container of each visible scroll bar, then the visible corner
 * widget. Because count, lookup, index and hit test all read the same fresh list, a number past
 * its current end gives null rather than reading beyond it. The constructor installs the interface
 * once for the class.
 */
#include "reader/scroll_area.h"

#include "reader/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QScrollBar>

namespace sorvalind {
namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(ScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    // An area with no parts, gone or without a viewport, is reported invalid.
    bool isValid() const override { return QAccessibleWidget::isValid() && !parts().isEmpty(); }
    int childCount() const override { return static_cast<int>(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = parts();
        // Out-of-range indexes, negative ones too, give null.
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A child that is not a widget cannot be in the list.
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) return -1;
        return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!widget() || !widget()->isVisible()) return nullptr;
        // Points are global, so each part's rectangle is mapped to the screen; the first hit in
        // list order wins.
        for (QWidget* part : parts())
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    // The viewport, then the scroll bars' and the corner's places while
    // they show, as Qt lists them; none once the area is gone.
    QWidgetList parts() const {
        const auto* area = static_cast<const QAbstractScrollArea*>(widget());
        QWidgetList shown;
        if (area == nullptr) return shown;
        if (QWidget* viewport = area->viewport()) shown << viewport;
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr)
                shown << bar->parentWidget();
        if (QWidget* corner = area->cornerWidget(); corner != nullptr && corner->isVisible()) shown << corner;
        return shown;
    }
};

} // namespace

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {
    installAccessibleOnce<ScrollArea, ScrollAreaAccessible>();
}

} // namespace sorvalind
