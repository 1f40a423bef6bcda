/*
 * Paints a flat tool button. Hovered and enabled, with a valid colour, it first lays a rounded
 * wash of that colour at 18 percent opacity, inset a pixel at the sides and two at top and bottom.
 */
#include "kit/flat_symbol_button.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace sorvalind {

void paintFlatSymbolButton(QToolButton& button, QStyleOptionToolButton option, const QColor& wash) {
    QStylePainter painter(&button);
    if (wash.isValid() && button.isEnabled() && (option.state & QStyle::State_MouseOver)) {
        QColor faint = wash;
        faint.setAlphaF(0.18f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawRoundedRect(QRectF(button.rect()).adjusted(1, 2, -1, -2), 5, 5);
    }
    // The option is a copy: with these states cleared, the style draws no hover or pressed frame
    // over the wash.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised);
    option.activeSubControls = QStyle::SC_None;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace sorvalind
