// Accents over capitals ("Ü", "Ñ", "Å", "Ō", "É") reach above the font's
// ascent: every one-line text of a painted row keeps them, as the same text
// drawn at a baseline, where nothing can clip it, shows them. A box of the
// font's whole-pixel height is a fraction shorter than the line at many
// sizes, so each row is drawn at a few application font sizes.

#include "library_window/search_result_delegate.h"
#include "library_window/search_results_model.h"

#include "kit/text_styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <utility>

namespace sorvalind::test {
namespace {

const QString accented = QString::fromUtf8("\u00dc\u00d1\u00c9\u00c5 \u014csaka, Canci\u00f3n del \u00c9ter");

// The first and last rows holding ink within rows [top, bottom) and
// columns [left, right); (-1, -1) for none.
std::pair<int, int> inkRows(const QImage& image, int top, int bottom, int left, int right) {
    const QRgb background = qRgb(255, 255, 255);
    int first = -1;
    int last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.pixel(x, y) != background) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The ink height of `text` drawn unclipped, at a baseline.
int inkHeightAlone(const QFont& font, const QString& text) {
    QImage alone(800, 120, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(0, 60), text);
    }
    const auto [top, bottom] = inkRows(alone, 0, alone.height(), 0, alone.width());
    return bottom - top;
}

QImage blankRow(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QStyleOptionViewItem rowOption(const QRect& rect) {
    QStyleOptionViewItem option;
    option.rect = rect;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::WindowText, Qt::black);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

// Rows are drawn at application font sizes where a box of the font's
// height is shorter than its line, and at some where it is not.
class AccentedLines : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setFont(original); }
    static void useSize(double points) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    const QFont original = QApplication::font();
};

TEST_F(AccentedLines, SearchRowsKeepTheAccentsOfTheirTitleAndSecondLine) {
    SearchResultDelegate delegate(nullptr);
    QStandardItemModel rows;
    auto* item = new QStandardItem(accented);
    item->setData(static_cast<int>(SearchResultsModel::Kind::album), SearchResultsModel::kindRole);
    item->setData(accented, SearchResultsModel::secondaryRole);
    rows.appendRow(item);
    for (const double points : {7.0, 9.0, 9.6, 10.0, 10.4, 12.0}) {
        SCOPED_TRACE(points);
        useSize(points);
        const int width = 800;
        QImage image = blankRow(width, SearchResultDelegate::rowHeight);
        {
            QPainter painter(&image);
            delegate.paint(&painter, rowOption(QRect(0, 0, width, SearchResultDelegate::rowHeight)),
                           rows.index(0, 0));
        }
        // The text starts right of the cover; each line is measured on its
        // own band of the row, split halfway between the two lines.
        const int textLeft = 16 + SearchResultDelegate::coverSide + 12;
        const QFont title = textFont(TextStyle::body);
        const QFont caption = textFont(TextStyle::caption);
        const int titleHeight = QFontMetrics(title).height();
        const int captionHeight = QFontMetrics(caption).height();
        const int top = (SearchResultDelegate::rowHeight - titleHeight - 4 - captionHeight) / 2;
        const int split = top + titleHeight + 2;
        const auto [titleTop, titleBottom] = inkRows(image, 0, split, textLeft, width - 40);
        const auto [captionTop, captionBottom] = inkRows(image, split, image.height(), textLeft, width - 40);
        ASSERT_GE(titleTop, 0);
        ASSERT_GE(captionTop, 0);
        EXPECT_EQ(titleBottom - titleTop, inkHeightAlone(title, accented));
        EXPECT_EQ(captionBottom - captionTop, inkHeightAlone(caption, accented));
    }
}

} // namespace
} // namespace sorvalind::test
