/*
 * Paints each search result row by hand from the results model's roles. Headers are a bold
 * headline with their count; other rows draw a cover, a title line (with a caption beneath for
 * albums and songs) and trailing items, right to left: a song's duration and favourite heart, or a
 * chevron for artists and albums. Covers come from covers_, whose callback emits coverArrived.
 * Rows the model marks disabled are drawn at 40 % opacity with a greyscale cover.
 */
#include "search_result_delegate.h"

#include "search_results_model.h"

#include "kit/artwork_slot.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "songs/song_cell_delegates.h"

#include <QPainter>

namespace sorvalind {

namespace {

using Kind = SearchResultsModel::Kind;

void drawSymbol(QPainter& painter, const QString& name, const QRect& rect, const QColor& color) {
    // Rendered at the device's pixel ratio to stay sharp on dense screens; without a device, at 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(rect, symbolPixmap(name, rect.size(), color, ratio));
}

void drawElided(QPainter& painter, const QFont& font, const QColor& color, const QRect& rect,
                const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    drawElidedLine(painter, rect, alignment, text);
}

} // namespace

SearchResultDelegate::SearchResultDelegate(AppModel* model, QObject* parent)
    : QStyledItemDelegate(parent), covers_(model, [this] { emit coverArrived(); }) {}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The list lays rows out at its own width; a width here would only add a horizontal scroll bar.
    Q_UNUSED(option);
    return {0, rowHeight};
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto kind = static_cast<Kind>(index.data(SearchResultsModel::kindRole).toInt());
    const QRect cell = option.rect;
    // An unavailable song is the ordinary row greyed to 40 %: drawn in the
    // disabled group's colours as well, its text all but vanishes.
    QPalette palette = option.palette;
    palette.setCurrentColorGroup(QPalette::Active);
    const QColor secondary = secondaryTextColor(palette);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->save();
    if (kind == Kind::artistsHeader || kind == Kind::albumsHeader || kind == Kind::songsHeader) {
        QFont font = textFont(TextStyle::headline);
        font.setBold(true);
        // The songs header leaves room for its "Play Results" button.
        const int trailing = kind == Kind::songsHeader ? 160 : 16;
        // Text starts 16 in, and its width is clamped at 0 on a very narrow list.
        drawElided(
            *painter, font, palette.color(QPalette::Text),
            QRect(cell.left() + 16, cell.top(), std::max(0, cell.width() - 16 - trailing), cell.height()),
            title);
        painter->restore();
        return;
    }
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    // The list has no selection, so the row Return acts on shows by this tint.
    const bool current = option.state.testFlag(QStyle::State_HasFocus);
    // Hover or the keyboard's current row tints the cell with the text colour at 6 % alpha; a
    // disabled row is never tinted.
    if ((option.state.testFlag(QStyle::State_MouseOver) || current) && enabled) {
        QColor hover = palette.color(QPalette::Text);
        hover.setAlphaF(0.06);
        painter->fillRect(cell, hover);
    }
    // The tint alone is too faint to find the keyboard by.
    if (current) paintFocusRing(*painter, QRectF(cell).adjusted(4, 1, -4, -1), 6);
    // From here on, cover and text alike draw at 40 %; restore() at the end puts the opacity back.
    if (!enabled) painter->setOpacity(0.4);

    const int left = cell.left() + 16;
    // The cover is centred vertically in the row, at half the leftover height.
    const QRectF coverRect(left, cell.top() + (cell.height() - coverSide) / 2.0, coverSide, coverSide);
    const QString coverArt = index.data(SearchResultsModel::coverArtRole).toString();
    // An empty cover id skips the lookup and passes a null image.
    QImage image = coverArt.isEmpty() ? QImage() : covers_.image(coverArt.toStdString());
    if (!enabled && !image.isNull()) image = image.convertToFormat(QImage::Format_Grayscale8);
    paintArtwork(*painter, coverRect, image,
                 kind == Kind::artist ? QStringLiteral("person.fill") : QStringLiteral("music.note"),
                 palette);

    // Trailing items, right to left.
    int right = cell.right() - 16;
    if (kind == Kind::song) {
        const QFont font = textFont(TextStyle::body);
        const QFontMetrics metrics(font);
        const QString duration = index.data(SearchResultsModel::durationRole).toString();
        // First measured from x 0: the last cell's right edge plus one is the whole width, so
        // cells ending at 31 give 32.
        const std::vector<QRect> measured = tabularCells(duration, metrics, 0, cell.top(), cell.height());
        const int width = measured.empty() ? 0 : measured.back().right() + 1;
        painter->setFont(font);
        painter->setPen(secondary);
        const std::vector<QRect> cells =
            tabularCells(duration, metrics, right - width, cell.top(), cell.height());
        // Measured again ending at right, the duration sits flush right; each character is drawn
        // centred in its own cell so the digits line up.
        for (std::size_t i = 0; i < cells.size(); ++i)
            painter->drawText(cells[i], Qt::AlignHCenter | Qt::AlignVCenter,
                              QString(duration.at(static_cast<qsizetype>(i))));
        // The next trailing item starts 12 further left.
        right -= width + 12;
        if (index.data(SearchResultsModel::favoriteRole).toBool()) {
            drawSymbol(*painter, QStringLiteral("heart.fill"),
                       QRect(right - 14, cell.top() + (cell.height() - 14) / 2, 14, 14), secondary);
            // The heart's 14 and a 12 gap come off the text's room.
            right -= 14 + 12;
        }
    } else {
        drawSymbol(*painter, QStringLiteral("chevron.right"),
                   QRect(right - 12, cell.top() + (cell.height() - 12) / 2, 12, 12), secondary);
        right -= 12 + 12;
    }

    const int textLeft = left + coverSide + 12;
    // Text runs from 12 past the cover to where the trailing items stopped, never below 0 wide.
    const QRect textRect(textLeft, cell.top(), std::max(0, right - textLeft), cell.height());
    const QColor primary = palette.color(QPalette::Text);
    if (kind == Kind::artist) {
        drawElided(*painter, textFont(TextStyle::body), primary, textRect, title);
    } else {
        const QFont titleFont = textFont(TextStyle::body);
        const QFont captionFont = textFont(TextStyle::caption);
        const int titleHeight = QFontMetrics(titleFont).height();
        const int captionHeight = QFontMetrics(captionFont).height();
        // Title, a 4 gap and caption are centred as one block: title 17, caption 14 and a row 56
        // high give top + (56 − 35) / 2 = top + 10.
        const int top = cell.top() + (cell.height() - titleHeight - 4 - captionHeight) / 2;
        drawElided(*painter, titleFont, primary, QRect(textRect.left(), top, textRect.width(), titleHeight),
                   title);
        drawElided(*painter, captionFont, secondary,
                   QRect(textRect.left(), top + titleHeight + 4, textRect.width(), captionHeight),
                   index.data(SearchResultsModel::secondaryRole).toString());
    }
    painter->restore();
}

} // namespace sorvalind
