#include "songs/symbol_label_button.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace sorvalind {

SymbolLabelButton::SymbolLabelButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {}

void SymbolLabelButton::setLabelShown(bool shown) {
    if (shown == labelShown_) return;
    labelShown_ = shown;
    updateGeometry();
    update();
}

QSize SymbolLabelButton::sizeHint() const {
    if (labelShown_) return QPushButton::sizeHint();
    // As Qt sizes a push button with a symbol and no text: the symbol and
    // its gap to where the text would start, then the style's frame.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QSize contents(option.iconSize.width() + 4, option.iconSize.height());
    option.rect.setSize(contents);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void SymbolLabelButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!labelShown_) option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace sorvalind
