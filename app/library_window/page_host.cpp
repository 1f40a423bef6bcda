#include "library_window/page_host.h"

#include "kit/first_tab_stop.h"

#include <QApplication>
#include <QVBoxLayout>

namespace sorvalind {

namespace {

// Whether the keyboard works on this host's page, or on nothing at all in
// its window (the widget that had the focus went with an old page). A host
// not shown yet, a new library window's, leaves the keyboard to the window,
// which gives it to its sidebar as it shows: its first page would be told
// to a reader as a focused filler without a name, before the sidebar.
bool focusWasHere(const QWidget& host) {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return host.isVisible() && host.isActiveWindow();
    return focus == host.window() || host.isAncestorOf(focus);
}

// The page's first control that Tab would reach, or the page itself while
// it has none yet, so that Tab goes on from there.
void focusFirstControl(LibraryPage& page) {
    QWidget* first = firstTabStop(page);
    (first ? first : &page)->setFocus(Qt::OtherFocusReason);
}

} // namespace

PageHost::PageHost(PageFactory factory, QWidget* parent)
    : QWidget(parent), factory_(std::move(factory)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
}

void PageHost::showPage(const std::shared_ptr<AppModel>& model, const PageChoice& choice,
                        const QString& title) {
    if (page_ && page_->choice().kind == choice.kind) {
        page_->setInputs(choice, title);
        return;
    }
    // The focus moves on with the pages when the old one held it; elsewhere
    // (the sidebar, the search field) it stays.
    const bool moveFocus = focusWasHere(*this);
    if (page_) {
        if (moveFocus) focusMemory_.leave(*page_);
        layout_->removeWidget(page_);
        delete page_.data();
    }
    page_ = factory_.build(model, choice, title, this);
    layout_->addWidget(page_);
    // Shown now rather than at the layout's next turn: a window that
    // becomes active meanwhile (a sheet over it closing) would find the
    // keyboard on a control not yet shown and put it on its own first
    // control, the toolbar's Back.
    if (isVisible()) page_->show();
    if (moveFocus && !focusMemory_.restore(*page_)) focusFirstControl(*page_);
}

void PageHost::focusPage() {
    if (page_) focusFirstControl(*page_);
}

} // namespace sorvalind
