/*
 * Builds the help window as a splitter with a list of topics on the left and a scrolling page on
 * the right. Each list item carries its topic's number under Qt::UserRole; a change of selection
 * reads it back through selection(), and showTopic() replaces the page, falling back to the
 * initial topic when nothing is selected. select() sets the list's current row, and that change of
 * selection is what brings up the page.
 */
#include "shell/help_window.h"
#include "shell/qt_text.h"

#include "shell/help_page.h"

#include "kit/focus_ring.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "reader/item_lists.h"
#include "reader/scroll_area.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

namespace sorvalind {

namespace {

constexpr int listSymbolSize = 16;

} // namespace

HelpView::HelpView(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter(Qt::Horizontal, this)), list_(new ItemListWidget(splitter_)),
      detail_(new ScrollArea(splitter_)) {
    setMinimumSize(smallestWidth, smallestHeight);
    setWindowTitle(toQString(HelpTopics::windowTitle));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    list_->setAccessibleName(toQString(HelpTopics::windowTitle));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumWidth(sidebarMinimum);
    list_->setMaximumWidth(sidebarMaximum);
    list_->setIconSize(QSize(listSymbolSize, listSymbolSize));
    for (HelpTopic topic : HelpTopics::all()) {
        auto* item =
            new QListWidgetItem(selectableSymbolIcon(toQString(HelpTopics::symbol(topic)), accentColor(),
                                                     QSize(listSymbolSize, listSymbolSize)),
                                toQString(HelpTopics::title(topic)), list_);
        item->setData(Qt::UserRole, static_cast<int>(topic));
    }
    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The keyboard scrolls the topic here; the frameless area shows no
    // focus of its own.
    new FocusRing(detail_, detail_->viewport(), 0);
    // Neither pane can be collapsed, and any extra width goes only to the page.
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The sidebar starts at its ideal width and the page takes what remains of the smallest window
    // width.
    splitter_->setSizes({sidebarIdeal, smallestWidth - sidebarIdeal});

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const std::optional<HelpTopic> topic = selection();
        showTopic(topic.value_or(HelpTopics::initial));
    });
    select(HelpTopics::initial);
    // If selecting the initial topic produced no page, the page is built here directly, so the
    // window never opens empty.
    if (!page_) showTopic(HelpTopics::initial);
}

std::optional<HelpTopic> HelpView::selection() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return static_cast<HelpTopic>(selected.front()->data(Qt::UserRole).toInt());
}

void HelpView::select(std::optional<HelpTopic> topic) {
    if (!topic) {
        list_->clearSelection();
        return;
    }
    // Uses the topic's value as its row, relying on the items having been added in that order.
    list_->setCurrentRow(static_cast<int>(*topic));
}

void HelpView::showTopic(HelpTopic topic) {
    // Choosing the topic already shown again keeps its page and its scroll position.
    if (page_ && shown_ == topic) return;
    shown_ = topic;
    // A new page for every topic, so each starts at its top.
    page_ = makeHelpPage(topic);
    detail_->setWidget(page_);
    detail_->verticalScrollBar()->setValue(0);
    // The keyboard scrolls the topic's text here: a screen reader names it.
    detail_->setAccessibleName(toQString(HelpTopics::title(topic)));
}

} // namespace sorvalind
