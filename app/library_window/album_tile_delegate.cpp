/*
 * Measures and paints one album tile for the grid's list view. AlbumTileLayout holds the tile
 * width and two measured line heights and derives every rectangle from a cell: the tile inset by
 * half the spacing, a square cover inside the padding, then the name and artist lines stacked
 * below it. The delegate reads the layout, a tile's cover slot and its pressed state through
 * callbacks given at construction, so it keeps no per-tile state; sizeHint returns the layout's
 * cell, making every cell the same size.
 */
#include "library_window/album_tile_delegate.h"

#include "library_window/album_grid_model.h"

#include "kit/artwork_slot.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/library_grid.h"
#include "kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace sorvalind {
namespace {

QFont nameFont() {
    QFont font = textFont(TextStyle::callout);
    font.setWeight(QFont::Medium);
    return font;
}

// One line, left-aligned and centred in `rect`, cut with an ellipsis when
// too wide. Most names fit: laid out once, such a line is drawn as it is,
// where eliding first and drawing after would shape it twice.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font) {
    // Laid out against the painter's device so the measured width matches what is drawn.
    QTextLayout layout(text, font, painter.device());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid() && line.naturalTextWidth() <= rect.width()) {
        layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2));
        return;
    }
    // Too wide for the rect: drawElidedLine lays the text out again to cut it.
    drawElidedLine(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

AlbumTileLayout AlbumTileLayout::measured(double tileWidth) {
    AlbumTileLayout layout;
    layout.tileWidth = tileWidth;
    // Measured with the same fonts paint() uses, the name at medium weight.
    layout.nameHeight = QFontMetrics(nameFont()).height();
    layout.artistHeight = QFontMetrics(textFont(TextStyle::callout)).height();
    return layout;
}

double AlbumTileLayout::tileHeight() const {
    const double padding = LibraryTileStyle::padding;
    const double side = std::max(0.0, tileWidth - 2 * padding);
    // Whenever the width is at least twice the padding, padding + side + padding equals tileWidth,
    // so the height is tileWidth + 2·lineSpacing + nameHeight + artistHeight; narrower widths
    // clamp the side to 0.
    return padding + side + lineSpacing + nameHeight + lineSpacing + artistHeight + padding;
}

QSize AlbumTileLayout::cell() const {
    // The width is floored and the height ceiled, so no fractional tile height is cut off, and the
    // spacing is added to both.
    return {static_cast<int>(std::floor(tileWidth)) + LibraryColumns::spacing,
            static_cast<int>(std::ceil(tileHeight())) + LibraryColumns::spacing};
}

QRectF AlbumTileLayout::tile(const QRect& cell) const {
    const double half = LibraryColumns::spacing / 2.0;
    // Half the spacing on each side centres the tile in its cell.
    return {cell.left() + half, cell.top() + half, tileWidth, tileHeight()};
}

QRectF AlbumTileLayout::artwork(const QRect& cell) const {
    const double padding = LibraryTileStyle::padding;
    const QRectF whole = tile(cell);
    const double side = std::max(0.0, tileWidth - 2 * padding);
    return {whole.left() + padding, whole.top() + padding, side, side};
}

QRectF AlbumTileLayout::name(const QRect& cell) const {
    const QRectF cover = artwork(cell);
    return {cover.left(), cover.bottom() + lineSpacing, cover.width(), static_cast<double>(nameHeight)};
}

QRectF AlbumTileLayout::artist(const QRect& cell) const {
    const QRectF above = name(cell);
    return {above.left(), above.bottom() + lineSpacing, above.width(), static_cast<double>(artistHeight)};
}

AlbumTileDelegate::AlbumTileDelegate(Layout layout, SlotFor slotFor, IsPressed isPressed, QObject* parent)
    : QStyledItemDelegate(parent), layout_(std::move(layout)), slotFor_(std::move(slotFor)),
      isPressed_(std::move(isPressed)) {}

void AlbumTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const AlbumTileLayout& layout = layout_();
    const QRect cell = option.rect;
    const bool pressed = isPressed_(index);
    // Selection fill, pressed background, then the opacity that fades cover and text; the focus
    // ring is drawn after restore so that opacity does not fade it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile = layout.tile(cell);
    if (index.data(AlbumGridModel::selectedRole).toBool()) {
        QColor fill = accentColor();
        fill.setAlphaF(0.12f);
        QPainterPath path;
        path.addRoundedRect(tile, AlbumTileLayout::selectionRadius, AlbumTileLayout::selectionRadius);
        painter->fillPath(path, fill);
    }
    if (pressed) LibraryTileStyle::paintBackground(*painter, tile, true);
    painter->setOpacity(LibraryTileStyle::opacity(pressed));

    const QRectF cover = layout.artwork(cell);
    // A tile with no slot (the view gives slots only to tiles on screen) paints the music-note
    // placeholder.
    if (const ArtworkSlot* slot = slotFor_(index))
        slot->paint(*painter, cover, option.palette);
    else
        paintArtwork(*painter, cover, QImage(), QStringLiteral("music.note"), option.palette);

    const QFont name = nameFont();
    painter->setFont(name);
    painter->setPen(option.palette.color(QPalette::Text));
    drawLine(*painter, layout.name(cell), index.data(Qt::DisplayRole).toString(), name);
    const QFont artist = textFont(TextStyle::callout);
    painter->setFont(artist);
    painter->setPen(secondaryTextColor(option.palette));
    drawLine(*painter, layout.artist(cell), index.data(AlbumGridModel::artistRole).toString(), artist);
    painter->restore();
    if (option.state & QStyle::State_HasFocus)
        paintFocusRing(*painter, tile, AlbumTileLayout::selectionRadius);
}

QSize AlbumTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return layout_().cell();
}

} // namespace sorvalind
