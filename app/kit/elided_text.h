#pragma once
// Plain text laid out to a width and cut to a number of lines, the last one
// ending in "…" when text is left over: the preview of a long paragraph.
// GUI thread only (fonts).

#include <QFont>
#include <QFontMetrics>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QPainter;

namespace sorvalind {

// The lines `text` takes at `width` in `font`, at most `maxLines`; when the
// text needs more, the last line shown is elided at its end.
QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines);

// `font`, or the largest smaller size down to `minimumScale` of it at which
// `text` fits `maxLines` lines of `width` without breaking a word; the
// smallest when none does.
QFont shrunkFont(const QString& text, const QFont& font, int width, int maxLines, double minimumScale);

// How far accents over capitals reach above the ascent of `font`.
int accentOvershoot(const QFont& font);

// Draws `text` in the painter's font as one line in `rect`, the line's box,
// cut with "…" when too wide. Never clipped to the box: accents over
// capitals reach above the ascent, and a box of the font's whole-pixel
// height is often a fraction shorter than the line, which would cut them.
void drawElidedLine(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

// A label that shows its plain text in at most `maxLines` lines, shrinking
// first when a minimum scale below 1 is set. Its lines keep their accents
// whole: the first has room above the ascent for accented capitals. Given
// less height than its lines need (a layout short of room), it shows the
// lines that fit, the last one cut with "…", rather than clip a line away.
class ElidedTextLabel : public QWidget {
    Q_OBJECT

public:
    ElidedTextLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const noexcept { return text_; }
    void setMinimumScale(double scale);
    // The font and lines shown at the current size.
    QFont shownFont() const;
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont fontAt(int width, int maxLines) const;
    // Lays out the lines for the current size, once per size.
    void layOut() const;
    // Drops what was measured for the former text, font or scale.
    void forget();

    int maxLines_;
    double minimumScale_ = 1;
    QString text_;
    // The last height asked for, by width, and the lines shown at a size.
    struct Lines {
        QSize size;
        QFont font;
        QStringList lines;
    };
    mutable std::optional<std::pair<int, int>> height_;
    mutable std::optional<Lines> lines_;
};

} // namespace sorvalind
