// Accents over capitals ("Ü", "Ñ", "Å", "Ō") reach above the font's ascent:
// every one-line text of a painted row keeps them, as the same text drawn
// alone with room all around shows them.

#include "library_window/search_result_delegate.h"
#include "library_window/search_results_model.h"

#include "kit/text_styles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <utility>

namespace sorvalind::test {
namespace {

const QString accented = QString::fromUtf8("\u00dc\u00d1\u00c9\u00c5 \u014csaka");

// The first and last rows holding ink within columns [left, right).
std::pair<int, int> inkRows(const QImage& image, int left, int right) {
    const QRgb background = qRgb(255, 255, 255);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < right; ++x)
            if (image.pixel(x, y) != background) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

int inkHeightAlone(const QFont& font) {
    QImage alone(600, 80, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // As a row draws a line: centred in a box of the font's height.
        painter.drawText(QRect(0, 30, alone.width(), QFontMetrics(font).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, accented);
    }
    const auto [top, bottom] = inkRows(alone, 0, alone.width());
    return bottom - top;
}

TEST(AccentedLines, SearchRowsKeepTheAccentsOfTheirTitleAndSecondLine) {
    SearchResultDelegate delegate(nullptr);
    QStandardItemModel rows;
    auto* item = new QStandardItem(accented);
    item->setData(static_cast<int>(SearchResultsModel::Kind::album), SearchResultsModel::kindRole);
    item->setData(accented, SearchResultsModel::secondaryRole);
    rows.appendRow(item);

    const int width = 600;
    QImage image(width, SearchResultDelegate::rowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, SearchResultDelegate::rowHeight);
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::WindowText, Qt::black);
        delegate.paint(&painter, option, rows.index(0, 0));
    }
    // The text starts right of the cover; each line is measured on its own
    // band of the row, split halfway between the two lines.
    const int textLeft = 16 + SearchResultDelegate::coverSide + 12;
    const QFont title = textFont(TextStyle::body);
    const QFont caption = textFont(TextStyle::caption);
    const int titleHeight = QFontMetrics(title).height();
    const int captionHeight = QFontMetrics(caption).height();
    const int top = (SearchResultDelegate::rowHeight - titleHeight - 4 - captionHeight) / 2;
    const int split = top + titleHeight + 2;
    const auto [titleTop, titleBottom] = inkRows(image.copy(0, 0, width, split), textLeft, width - 40);
    const auto [captionTop, captionBottom] =
        inkRows(image.copy(0, split, width, image.height() - split), textLeft, width - 40);
    ASSERT_GE(titleTop, 0);
    ASSERT_GE(captionTop, 0);
    EXPECT_EQ(titleBottom - titleTop, inkHeightAlone(title));
    EXPECT_EQ(captionBottom - captionTop, inkHeightAlone(caption));
}

} // namespace
} // namespace sorvalind::test
