#include "library_window/library_search_field.h"

#include "kit/focus_ring.h"

#include <QKeyEvent>
#include <QToolButton>

namespace sorvalind {

LibrarySearchField::LibrarySearchField(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Search your entire library"));
    // The style's focus is a faint frame; a ring inside would touch the words.
    FocusRing::outside(this, this);
    setAccessibleName(QStringLiteral("Search your entire library"));
    setClearButtonEnabled(true);
    // The clear button Qt adds shows a symbol only.
    for (QToolButton* clear : findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear search"));
    setFixedWidth(width);
    // The clear button emits textEdited too, as a user's edit.
    connect(this, &QLineEdit::textEdited, this, &LibrarySearchField::textChangedByUser);
}

void LibrarySearchField::setModelText(const QString& text) {
    if (this->text() != text) setText(text);
}

void LibrarySearchField::requestFocus() {
    if (isVisible() && window()->isVisible()) setFocus(Qt::ShortcutFocusReason);
}

void LibrarySearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        emit textChangedByUser(QString());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace sorvalind
