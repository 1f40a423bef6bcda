// Every symbol the windows name is bundled and paints in the colour asked
// for, at any size; a name that is not bundled paints nothing.

#include "kit/symbols.h"

#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QImage>
#include <QLabel>

namespace sorvalind::test {
namespace {

// Counts the pixels that are drawn, and checks they carry the tint.
struct Coverage {
    // Pixels at least half opaque, counted as drawn.
    int drawn = 0;
    // Drawn pixels where any channel differs from the tint by more than 8.
    int offColour = 0;
};

Coverage coverage(const QPixmap& pixmap, const QColor& tint) {
    Coverage result;
    // The pixmap is converted to plain ARGB32 so every pixel is read in the same format, whatever
    // the source pixmap uses.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels below half opacity, such as faint anti-aliased edges, are skipped, so their
            // blending is neither counted as drawn nor as off colour.
            if (pixel.alpha() < 128) continue;
            ++result.drawn;
            if (std::abs(pixel.red() - tint.red()) > 8 || std::abs(pixel.green() - tint.green()) > 8 ||
                std::abs(pixel.blue() - tint.blue()) > 8)
                ++result.offColour;
        }
    return result;
}

// Each symbol name the windows use, checked one by one below.
const char* const names[] = {"music.note.house.fill",
                             "music.note.house",
                             "externaldrive.badge.exclamationmark",
                             "music.note",
                             "square.stack",
                             "play.circle",
                             "arrow.down.circle",
                             "keyboard",
                             "questionmark.circle",
                             "heart",
                             "heart.fill",
                             "heart.slash",
                             "play.fill",
                             "pause.fill",
                             "stop.fill",
                             "forward.fill",
                             "backward.fill",
                             "sidebar.left",
                             "arrow.clockwise",
                             "gearshape",
                             "exclamationmark.triangle",
                             "lock.fill",
                             "person.2",
                             "square.and.arrow.up"};

TEST(Symbols, EveryNamedSymbolPaintsInItsTint) {
    const QColor orange(0xE0, 0x72, 0x00);
    // A sheet of them all, for a person to look at.
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    int cell = 0;
    for (const char* name : names) {
        auto* label = new QLabel(&sheet);
        label->setPixmap(symbolPixmap(QString::fromLatin1(name), QSize(40, 40), orange));
        // Eight symbols per row: the eleventh symbol, cell 10, lands in row 1, column 2.
        grid->addWidget(label, cell / 8, cell % 8);
        ++cell;
    }
    EXPECT_FALSE(saveScreenshot(sheet, QStringLiteral("kit"), QStringLiteral("symbols")).isEmpty());
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(QString::fromLatin1(name)));
        for (const int side : {16, 40}) {
            // A device pixel ratio of 2.0 doubles the pixel size, so side 16 gives a 32 by 32
            // pixmap.
            const QPixmap pixmap = symbolPixmap(QString::fromLatin1(name), QSize(side, side), orange, 2.0);
            EXPECT_EQ(pixmap.size(), QSize(2 * side, 2 * side));
            const Coverage drawn = coverage(pixmap, orange);
            // More than side/2 drawn pixels rules out a nearly blank symbol, and fewer than
            // 4·side², every pixel of the doubled pixmap (1024 at side 16), rules out a filled
            // square.
            EXPECT_GT(drawn.drawn, side / 2) << "too little drawn at " << side;
            EXPECT_LT(drawn.drawn, 4 * side * side) << "the whole square is filled at " << side;
            EXPECT_EQ(drawn.offColour, 0);
        }
        // The icon form of each bundled symbol is not null either.
        EXPECT_FALSE(symbolIcon(QString::fromLatin1(name), orange).isNull());
    }
}

TEST(Symbols, AnUnknownNamePaintsNothing) {
    EXPECT_FALSE(hasSymbol(QStringLiteral("no.such.symbol")));
    // An empty name is not a bundled symbol.
    EXPECT_FALSE(hasSymbol(QString()));
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
    // Painting an unknown name leaves no pixel drawn.
    EXPECT_EQ(
        coverage(symbolPixmap(QStringLiteral("no.such.symbol"), QSize(20, 20), Qt::black), Qt::black).drawn,
        0);
}

} // namespace
} // namespace sorvalind::test
