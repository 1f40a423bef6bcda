/*
 * Builds the count header of the library's tile grids, works out how many tile columns fit a
 * viewport and where each one starts, turns a scroll area's vertical bar on or off from the area's
 * size alone, and paints a pressed tile's tinted backdrop. The functions share no state. fit()
 * yields the column count and tile width, and columnX() then turns those into left edges.
 */
#include "kit/library_grid.h"

#include "kit/text_styles.h"

#include "platform/text/locale_number.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sorvalind {

QString libraryCountText(std::int64_t count, const QString& kind) {
    return QString::fromStdString(text::countText(count, text::userLocaleId())) + QLatin1Char(' ') + kind;
}

QWidget* makeLibraryCount(std::int64_t count, const QString& kind, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 10, 24, 10);
    auto* label = new QLabel(libraryCountText(count, kind), row);
    label->setObjectName(QStringLiteral("libraryCount"));
    applyTextStyle(label, TextStyle::callout);
    applySecondaryStyle(label);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

LibraryColumns LibraryColumns::fit(double viewportWidth) {
    const double width = viewportWidth - 2 * padding;
    LibraryColumns columns;
    // Adding one spacing to the width lets n columns share n-1 gaps. For example, a viewport of
    // 800 gives width 752, and 776 / 179 = 4.33 gives 4 columns; the floor of 1 keeps one column
    // on a viewport too narrow for any.
    columns.count = std::max(1, static_cast<int>(std::floor((width + spacing) / (minimumTile + spacing))));
    const double shared = (width - spacing * (columns.count - 1)) / columns.count;
    // Continuing the example, (752 - 72) / 4 = 170. A viewport of 300 gives one column of 252, cut
    // to 210. A viewport under 48 makes the share negative, and the tile width is then held at 0.
    columns.tileWidth = std::clamp(shared, 0.0, maximumTile);
    return columns;
}

double LibraryColumns::columnX(int column) const {
    // Column 2 of 170-point tiles starts at 24 + 2 * 194 = 412.
    return padding + column * (tileWidth + spacing);
}

void fitVerticalScrollBar(QAbstractScrollArea& area, int margin,
                          const std::function<double(int width)>& contentHeight) {
    const QRect inside = area.contentsRect().adjusted(margin, margin, -margin, -margin);
    // The content is measured at the width inside the margins, so the answer depends only on the
    // area's size and not on whether the bar is shown.
    const bool needed = contentHeight(inside.width()) > inside.height();
    const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // The policy is left as it is when it already matches.
    if (area.verticalScrollBarPolicy() != policy) area.setVerticalScrollBarPolicy(policy);
}

void LibraryTileStyle::paintBackground(QPainter& painter, const QRectF& rect, bool pressed) {
    // An unpressed tile gets no background.
    if (!pressed) return;
    // save() and restore() keep the antialiasing hint from staying on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accentColor();
    fill.setAlphaF(0.14f);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    painter.restore();
}

} // namespace sorvalind
