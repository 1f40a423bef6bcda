#include "library_window/page_scroll.h"

#include "kit/scroll_area_focus.h"
#include "reader/scroll_area.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace sorvalind {

QScrollArea* addPageScroll(QWidget* page, const QString& name) {
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollArea(page);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leaveFocusToContent(*scroll);
    // The content fills the viewport and paints the one background: an
    // opaque widget is moved by copying its pixels as the page scrolls, and
    // the viewport under it need not be painted as well.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new QWidget(scroll));
    pageLayout->addWidget(scroll);
    return scroll;
}

} // namespace sorvalind
