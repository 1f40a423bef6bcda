/*
 * Paints the queue table's rows, reading each from the queue table model at paint time: a heading
 * gets a bold caption line, and a song row gets the style's item background, a 36-pixel cover,
 * title and artist lines and, on the current row, a speaker marker. Covers come from a CoverImages
 * cache that is asked during paint. The cache signals arrivals through coverArrived and uses
 * showsCover to test whether an identifier is still on screen.
 */
#include "songs/queue_cell_delegate.h"

#include "songs/queue_table_model.h"

#include "kit/artwork_slot.h"
#include "kit/elided_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace sorvalind {

// Both lambdas capture this, so the cache's callbacks need the delegate alive; covers_ is declared
// after rows_ and view_, so showsCover's members exist before the cache is built.
QueueCellDelegate::QueueCellDelegate(AppModel* model, const QueueTableModel& rows, QAbstractItemView* view)
    : QStyledItemDelegate(view), rows_(rows), view_(view),
      covers_(
          model, [this] { emit coverArrived(); }, [this](const std::string& id) { return showsCover(id); }) {}

bool QueueCellDelegate::showsCover(const std::string& id) const {
    if (!view_ || !view_->isVisible()) return false;
    const QWidget* viewport = view_->viewport();
    // The rows under the viewport's top and bottom edges bound the scan; first is -1 when the top
    // point hits no row, as in an empty table.
    const int first = view_->indexAt(QPoint(0, 0)).row();
    if (first < 0) return false;
    // When the bottom edge falls below the last row of a short queue, the scan runs to the model's
    // last row instead.
    int last = view_->indexAt(QPoint(0, viewport->height() - 1)).row();
    if (last < 0) last = rows_.rowCount() - 1;
    for (int position = first; position <= last; ++position) {
        const std::optional<QueueRow> row = rows_.row(position);
        if (row && row->entry && row->entry->song->coverArt == id) return true;
    }
    return false;
}

// A position the model no longer has is given the song height.
QSize QueueCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const std::optional<QueueRow> row = rows_.row(index.row());
    return {option.rect.width(), row && row->isHeading() ? headingHeight : songHeight};
}

void QueueCellDelegate::retryMissingCovers() {
    covers_.retryMissing();
}

void QueueCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const std::optional<QueueRow> row = rows_.row(index.row());
    if (!row) return;
    const QRect cell = option.rect;
    const int width = cell.width();
    const QPalette& palette = option.palette;
    // Both paths restore this saved state, the heading's early return included, so font, pen and
    // opacity never carry into the next cell.
    painter->save();
    if (row->isHeading()) {
        QFont font = textFont(TextStyle::caption);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondaryTextColor(palette));
        const QRect title(cell.left() + 12, cell.top() + 7, std::max(0, width - 24), 17);
        drawElidedLine(*painter, title, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(*row->heading));
        painter->restore();
        return;
    }
    // A copy with no text or icon makes the style draw only the selection and hover background;
    // the cell's own content is drawn over it.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const Song& song = *row->entry->song;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The fade holds for the rest of the cell, cover and marker included, until restore.
    if (!rows_.isAvailable(song)) painter->setOpacity(0.4);
    const QRectF coverRect(cell.left() + 12, cell.top() + 6, 36, 36);
    const QImage image = song.coverArt ? covers_.image(*song.coverArt) : QImage();
    paintArtwork(*painter, coverRect, image, QStringLiteral("music.note"), palette);

    // Text starts at 58 (12 inset, 36 cover, 10 gap), and 86 reserved leaves 28 on the right for
    // the marker; a 300-pixel cell gives 214 for each line.
    const int textWidth = std::max(0, width - 86);
    const QFont titleFont = textFont(TextStyle::body);
    painter->setFont(titleFont);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect title(cell.left() + 58, cell.top() + 7, textWidth, 18);
    drawElidedLine(*painter, title, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(song.title));
    const QFont artistFont = textFont(TextStyle::caption);
    painter->setFont(artistFont);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : secondaryTextColor(palette));
    const QRect artist(cell.left() + 58, cell.top() + 26, textWidth, 16);
    drawElidedLine(*painter, artist, Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(song.artistNames()));
    if (row->current) {
        const QRectF marker(cell.left() + width - 24, cell.top() + 17, 14, 14);
        // The symbol is rendered at the device's pixel ratio, assuming 1 without a device, and
        // drawn into a 14-pixel logical rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap symbol =
            symbolPixmap(QStringLiteral("speaker.wave.2.fill"), QSize(14, 14),
                         selected ? palette.color(QPalette::HighlightedText) : accentColor(), ratio);
        painter->drawPixmap(marker, symbol, QRectF(symbol.rect()));
    }
    painter->restore();
}

} // namespace sorvalind
