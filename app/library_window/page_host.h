#pragma once
// The detail column's one page: a choice of another kind replaces the page
// with a freshly built one (the old one and its view state go at once); a
// choice of the same kind keeps the page and hands it the new inputs. The
// keyboard moves with the pages when it was on the old one: to the item it
// was on when that page was last left, or else to the first control.
//
// GUI thread only.

#include "library_window/page_factory.h"
#include "library_window/page_focus_memory.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace sorvalind {

class PageHost : public QWidget {
    Q_OBJECT
public:
    PageHost(PageFactory factory, QWidget* parent = nullptr);

    void showPage(const std::shared_ptr<AppModel>& model, const PageChoice& choice, const QString& title);
    LibraryPage* page() const noexcept { return page_; }
    // Gives the keyboard to the page's first control that Tab reaches, or to
    // the page while it has none.
    void focusPage();
    const PageFactory& factory() const noexcept { return factory_; }

private:
    PageFactory factory_;
    PageFocusMemory focusMemory_;
    QVBoxLayout* layout_;
    QPointer<LibraryPage> page_;
};

} // namespace sorvalind
