// The artist page's biography: a three-line preview with "Read more" and the
// whole text in a sheet, over a real model on the loopback server. The view
// asks again when the model's client comes or goes, shows nothing without a
// text, and shows names and texts verbatim.

#include "app_model/app_model_fixture.h"

#include "kit/artist_biography_view.h"
#include "kit/elided_text.h"
#include "model/artist_biography_texts.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <utility>

namespace sorvalind::test {
namespace {

// The markup-like tag and the ampersand let the tests check that the text comes back verbatim. It
// is long enough to be cut at the widths used below, and its blank line adds a paragraph break.
const std::string longBiography =
    "Harriet & the <b>Cartographers</b> began as a duo recording in a converted boathouse, layering tape "
    "loops "
    "over field recordings of tides and gulls. Their first album was pressed in an edition of three hundred "
    "copies and sold out at a single concert. Over the following decade the group grew to seven members and "
    "toured widely, while every record kept the boathouse as its studio.\n\nTheir later work turned to "
    "longer pieces for strings and electronics.";

struct BiographyView : AppModelFixture {
    void SetUp() override {
        makeConfigured();
        start();
        // "ar-1" tells a long story, "ar-2" none at all.
        server->setMethod("getArtistInfo2",
                          [this](const loopback::FakeRequest& request, httplib::Response& res) {
                              // Any id other than "ar-1" gets a successful answer whose biography
                              // is the empty string, so "ar-2" tests the no-text path rather than
                              // a failed request.
                              const std::string text = request.param("id") == "ar-1" ? longBiography : "";
                              server->okResponse(res, {{"artistInfo2", {{"biography", text}}}});
                          });
    }
    // Handles Qt's events and the main actor's ready work until `done`.
    void until(const std::function<bool()>& done) {
        // drive repeats this lambda until it returns true, processing Qt events before each check
        // so widget updates caused by the model's answers are seen by the predicate.
        drive([&] {
            processEvents();
            return done();
        });
        // After the predicate holds, a round of Qt events, then the main actor's ready work, then
        // Qt events again lets work posted either way settle before the test asserts; until([] {
        // return true; }) relies on this tail alone.
        processEvents();
        main.runUntilIdle();
        processEvents();
    }
};

TEST(ElidedTextTest, CutsTheThirdLineWithAnEllipsisOnlyWhenTextIsLeft) {
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QString text = QString::fromStdString(longBiography);
    // At 300 pixels the long biography needs more than three lines, so exactly three come back and
    // the third carries the ellipsis.
    const QStringList cut = elidedLines(text, font, 300, 3);
    ASSERT_EQ(cut.size(), 3);
    EXPECT_TRUE(cut[2].endsWith(QChar(0x2026))) << cut[2].toStdString();
    for (const QString& line : cut)
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 300);
    // The first line is a prefix of the text, so cutting happens only at the end.
    EXPECT_TRUE(text.startsWith(cut[0]));

    // Text that fits is returned as one unchanged line, with no ellipsis and no padding up to
    // three lines.
    const QStringList whole = elidedLines(QStringLiteral("A short story."), font, 300, 3);
    EXPECT_EQ(whole, QStringList{QStringLiteral("A short story.")});
    // Text after a line break still counts as more.
    const QStringList paragraphs = elidedLines(QStringLiteral("One.\nTwo."), font, 300, 1);
    // With a limit of one line, "One." fits but the line break leaves "Two." over, so the single
    // line must still end in the ellipsis.
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_TRUE(paragraphs[0].endsWith(QChar(0x2026))) << paragraphs[0].toStdString();
    // Empty text yields no lines at all, not one empty line.
    EXPECT_TRUE(elidedLines(QString(), font, 300, 3).isEmpty());
}

// The rows holding ink in `image`, top and bottom; (-1, -1) for none.
std::pair<int, int> inkRows(const QImage& image, QRgb background) {
    // Both stay -1 when every pixel equals the background, which the callers guard against with
    // ASSERT_GE before subtracting.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                // top is set only on the first inked row and bottom on every one, so blank rows
                // between accents and letters do not shorten the span; the break skips the rest of
                // a row once one pixel is found.
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

TEST(ElidedTextTest, AccentsOverCapitalsStayWholeInOneLine) {
    const QString text = QString::fromUtf8("\u00dc\u00d1\u00c9\u00c5 \u014csaka");
    // Several pixel sizes are tried because a clipped accent may show at some sizes and not at
    // others.
    for (int pixels : {10, 11, 12, 13, 15, 17}) {
        SCOPED_TRACE(pixels);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        ElidedTextLabel label(1);
        label.setFont(font);
        label.setText(text);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        label.resize(400, label.heightForWidth(400));
        // Converting to RGB32 makes pixel() comparable with the qRgb white passed to inkRows.
        const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The same line drawn alone, with room all around.
        QImage alone(400, 4 * pixels, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // In a canvas four sizes tall, a baseline at twice the size leaves room both above for
            // the accents and below for descenders, so this drawing is never clipped.
            painter.drawText(QPoint(0, 2 * pixels), text);
        }
        const auto [shownTop, shownBottom] = inkRows(shown, qRgb(255, 255, 255));
        const auto [aloneTop, aloneBottom] = inkRows(alone, qRgb(255, 255, 255));
        ASSERT_GE(aloneTop, 0);
        ASSERT_GE(shownTop, 0);

        // Only the ink height is compared, since the two images place the line at different
        // offsets; a smaller height in the label means it clipped accents or descenders.
        EXPECT_EQ(shownBottom - shownTop, aloneBottom - aloneTop);
        if (pixels == 12) {
            EXPECT_FALSE(
                saveScreenshot(label, QStringLiteral("kit"), QStringLiteral("accented-line")).isEmpty());
        }
    }
}

TEST(ElidedTextTest, MeasuresAnewWhenItsTextFontOrScaleChange) {
    // Layouts ask the same widths again and again, so the label keeps what
    // it measured: each change must drop it.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QFont larger = font;
    larger.setPixelSize(24);
    // Expected height for a number of lines: accentOvershoot of the font plus that many line
    // spacings.
    const auto lines = [](const QFont& shown, int count) {
        return accentOvershoot(shown) + count * QFontMetrics(shown).lineSpacing();
    };
    const QString longText =
        QStringLiteral("A title long enough to need a second line at this width, surely");
    ElidedTextLabel label(2);
    label.setFont(font);
    label.resize(200, 100);

    EXPECT_EQ(label.heightForWidth(200), 0) << "no text, no lines";
    label.setText(QStringLiteral("Short"));
    EXPECT_EQ(label.heightForWidth(200), lines(font, 1));
    EXPECT_EQ(label.shownLines(), QStringList{QStringLiteral("Short")});
    label.setText(longText);
    // At 200 pixels the long title wraps, so the label uses both of its two lines.
    EXPECT_EQ(label.heightForWidth(200), lines(font, 2));
    EXPECT_EQ(label.shownLines().size(), 2);
    label.setFont(larger);
    // A stale measurement would still report the 12-pixel height here; the font change must
    // discard it.
    EXPECT_EQ(label.heightForWidth(200), lines(larger, 2));
    label.setMinimumScale(0.5);
    // A minimum scale of 0.5 lets the 24-pixel font shrink to 12 pixels, the original font, so the
    // height is two lines of that font.
    EXPECT_EQ(label.heightForWidth(200), lines(font, 2)) << "shrunk as far as it may go";
    label.setMinimumScale(1);
    label.setText(QStringLiteral("Short"));
    // Back at scale 1, short text must give one line of the 24-pixel font; a kept measurement from
    // either the long text or the shrunk font would differ.
    EXPECT_EQ(label.heightForWidth(200), lines(larger, 1));
    EXPECT_EQ(label.shownLines(), QStringList{QStringLiteral("Short")});
}

TEST(ElidedTextTest, ALabelShortOfHeightEndsItsLastLineInAnEllipsisRatherThanLoseALine) {
    // A layout short of room gives a two-line title the height of one.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The width is the advance of "Silver / Am", so "Silver /" fits on a line but the whole title
    // "Silver / Amber" does not at full size.
    const int width = metrics.horizontalAdvance(QStringLiteral("Silver / Am"));
    const int oneLine = accentOvershoot(font) + metrics.lineSpacing();
    const int twoLines = oneLine + metrics.lineSpacing();
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* what;
        int height;
        double minimumScale;
        QStringList lines;
        bool cut;
    };
    const Case cases[] = {
        {"room for both lines", twoLines, 1, {QStringLiteral("Silver /"), QStringLiteral("Amber")}, false},
        {"room for one", oneLine, 1, {}, true},
        {"room for one, and it may shrink", oneLine, 0.75, {QStringLiteral("Silver / Amber")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElidedTextLabel label(2);
        label.setFont(font);
        label.setMinimumScale(c.minimumScale);
        label.setText(QStringLiteral("Silver / Amber"));
        label.resize(width, c.height);
        const QStringList shown = label.shownLines();
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(shown, c.lines);
        }
        // A cut case expects one line; the others expect as many lines as listed.
        ASSERT_EQ(shown.size(), c.cut ? 1 : c.lines.size());
        EXPECT_EQ(shown.last().endsWith(ellipsis), c.cut) << shown.join(QLatin1Char('|')).toStdString();
        const QFontMetrics shownMetrics(label.shownFont());
        // Whatever font the label settled on, its lines plus accentOvershoot must fit the height
        // it was given.
        EXPECT_LE(accentOvershoot(label.shownFont()) + shown.size() * shownMetrics.lineSpacing(), c.height);
    }
}

TEST_F(BiographyView, PreviewsThreeLinesAndOpensTheWholeTextInASheet) {
    QWidget page;
    page.resize(520, 240);
    auto* view = new ArtistBiographyView(model, "ar-1", "Harriet & the <b>Cartographers</b>", &page);
    view->setGeometry(20, 20, 480, 200);
    page.show();
    // The button appears only after the answer arrives and the preview has text to cut.
    until([&] { return view->readMoreButton()->isVisible(); });
    EXPECT_EQ(requests("getArtistInfo2"), 1u);
    // The preview must match the text the model stored, unchanged, including its markup-like
    // characters.
    const std::string stored = model->artistBiographies().value().at("ar-1");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(view->preview()->text().toStdString(), stored);
    const QStringList lines = view->preview()->shownLines();
    ASSERT_EQ(lines.size(), ArtistBiographyTexts::previewLines);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    // The preview's height is the one heightForWidth gives for its width, so no line is clipped or
    // padded.
    EXPECT_EQ(view->preview()->height(), view->preview()->heightForWidth(view->preview()->width()));
    EXPECT_EQ(view->readMoreButton()->text(), QStringLiteral("Read more"));
    EXPECT_EQ(view->readMoreButton()->accessibleName(),
              QStringLiteral("Read more about Harriet & the <b>Cartographers</b>"));
    saveScreenshot(page, QStringLiteral("kit"), QStringLiteral("biography_preview"));

    view->readMoreButton()->click();
    processEvents();
    ArtistBiographyPage* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(ArtistBiographyTexts::pageWidth, ArtistBiographyTexts::pageHeight));
    // Plain text format makes "<b>" in the name appear as written instead of turning bold.
    EXPECT_EQ(sheet->title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->title()->text(), QStringLiteral("About Harriet & the <b>Cartographers</b>"));
    EXPECT_EQ(sheet->body()->toPlainText().toStdString(), stored);
    EXPECT_TRUE(sheet->body()->isReadOnly());
    EXPECT_TRUE(sheet->body()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(saveScreenshot(*sheet, QStringLiteral("kit"), QStringLiteral("biography_sheet")).isEmpty());

    // Escape closes the sheet; the preview stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &escape);
    // The sheet may go away only after further events run, so the test waits for view->sheet() to
    // become null.
    ASSERT_TRUE(waitUntil([&] { return view->sheet() == nullptr; }));
    EXPECT_TRUE(view->readMoreButton()->isVisible());
}

TEST(BiographySheetTest, ShowsAScrollBarOnlyWhenTheTextOverflows) {
    std::string overflowing;
    for (int paragraph = 0; paragraph < 12; ++paragraph)
        overflowing += longBiography + "\n\n";
    const struct {
        std::string text;
        bool scrolls;
    } cases[] = {{"A biography that fits.", false}, {longBiography, false}, {overflowing, true}};
    for (const auto& entry : cases) {
        ArtistBiographyPage sheet("An Artist", entry.text);
        sheet.show();
        // A few rounds of events let the sheet lay out before the scroll bar's visibility is
        // checked.
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
        // The text's length in the message tells which case failed.
        EXPECT_EQ(sheet.body()->verticalScrollBar()->isVisible(), entry.scrolls) << entry.text.size();
    }
}

TEST_F(BiographyView, ShowsNothingWithoutATextAndAsksOnlyOnce) {
    QWidget page;
    auto* first = new ArtistBiographyView(model, "ar-2", "Quiet", &page);
    page.show();
    until(
        [&] { return requests("getArtistInfo2") == 1 && model->artistBiographies().value().count("ar-2"); });
    EXPECT_FALSE(first->readMoreButton()->isVisible());
    EXPECT_TRUE(first->preview()->text().isEmpty());

    // The artist's page shown again: the empty answer is remembered.
    auto* again = new ArtistBiographyView(model, "ar-2", "Quiet", &page);
    again->show();
    // Only the settling tail of until runs here; a second request would show up in the count
    // below.
    until([] { return true; });
    EXPECT_FALSE(again->readMoreButton()->isVisible());
    EXPECT_EQ(requests("getArtistInfo2"), 1u);
}

TEST_F(BiographyView, AsksAgainOnceTheModelHasAClientAndKeepsWhatItShowedOffline) {
    const auto client = model->api();
    // Removing the client first means the view is built with nothing to ask through.
    model->setApi(nullptr);
    QWidget page;
    page.resize(520, 240);
    auto* view = new ArtistBiographyView(model, "ar-1", "Harriet", &page);
    view->setGeometry(20, 20, 480, 200);
    page.show();
    until([] { return true; });
    EXPECT_EQ(requests("getArtistInfo2"), 0u);
    EXPECT_FALSE(view->readMoreButton()->isVisible());

    // The client comes back: the view's request is a new one.
    model->setApi(client);
    // Turning forced offline mode on and off after restoring the client is what this test uses to
    // make the view ask again.
    model->setForceOfflineMode(true);
    model->setForceOfflineMode(false);
    until([&] { return view->readMoreButton()->isVisible(); });
    EXPECT_EQ(requests("getArtistInfo2"), 1u);

    // Offline, the text already loaded stays on screen and nothing is asked,
    // also when the page appears again.
    model->setForceOfflineMode(true);
    // Hiding and showing the view again would normally prompt a request; offline, the count must
    // stay at one and the loaded text must remain.
    view->hide();
    view->show();
    until([] { return true; });
    EXPECT_TRUE(view->readMoreButton()->isVisible());
    EXPECT_EQ(requests("getArtistInfo2"), 1u);
}

} // namespace
} // namespace sorvalind::test
