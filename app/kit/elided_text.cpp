#include "kit/elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace sorvalind {

QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    // Line breaks in the text end a line, as paragraphs do.
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = flowing.mid(line.textStart(), line.textLength());
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < flowing.size()) {
            // The last line shown takes everything left, cut with an ellipsis.
            const QFontMetrics metrics(font);
            const QString rest =
                flowing.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')).simplified();
            QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            // Text left over after a line break still needs its ellipsis.
            if (cut == rest) {
                QString shown = part;
                shown.remove(QChar::LineSeparator);
                cut = metrics.elidedText(shown.trimmed() + QChar(0x2026), Qt::ElideRight, width);
            }
            lines << cut;
            break;
        }
        QString shown = part;
        shown.remove(QChar::LineSeparator);
        lines << shown.trimmed();
    }
    layout.endLayout();
    return lines;
}

namespace {

bool fitsWhole(const QString& text, const QFont& font, int width, int maxLines) {
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A word longer than the line overflows it rather than breaking.
        if (++lines > maxLines || line.naturalTextWidth() > width) {
            fits = false;
            break;
        }
    }
    layout.endLayout();
    return fits;
}

} // namespace

int accentOvershoot(const QFont& font) {
    // Accents over capitals reach above the font's ascent ("Ü" by a pixel
    // or two): the first line gets that room, or its accents are cut.
    // Shaping the capitals costs more than a page of labels laid out, and
    // every label asks, so each font is measured once.
    static QHash<QString, int> measured;
    const QString key = font.key();
    if (const auto found = measured.constFind(key); found != measured.constEnd()) return *found;
    static const QString tallest = QStringLiteral("\u00c5\u00c9\u00dc\u00d1\u014c\u01fa");
    const QFontMetrics metrics(font);
    const int overshoot = std::max(0, -metrics.boundingRect(tallest).top() - metrics.ascent());
    measured.insert(key, overshoot);
    return overshoot;
}

void drawElidedLine(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) {
    const QString shown =
        QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, static_cast<int>(rect.width()));
    painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

QFont shrunkFont(const QString& text, const QFont& font, int width, int maxLines, double minimumScale) {
    if (minimumScale >= 1 || text.isEmpty() || width <= 0) return font;
    const bool points = font.pointSizeF() > 0;
    const double size = points ? font.pointSizeF() : font.pixelSize();
    QFont scaled = font;
    constexpr int steps = 10;
    for (int step = 0; step <= steps; ++step) {
        const double scale = 1 - (1 - minimumScale) * step / steps;
        if (points)
            scaled.setPointSizeF(size * scale);
        else
            scaled.setPixelSize(std::max(1, int(size * scale)));
        if (fitsWhole(text, scaled, width, maxLines)) break;
    }
    return scaled;
}

ElidedTextLabel::ElidedTextLabel(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(maxLines) {
    // As tall as its lines at the width it gets, never taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    forget();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedTextLabel::setMinimumScale(double scale) {
    minimumScale_ = scale;
    forget();
    updateGeometry();
    update();
}

QFont ElidedTextLabel::fontAt(int width, int maxLines) const {
    return shrunkFont(text_, font(), width, maxLines, minimumScale_);
}

void ElidedTextLabel::layOut() const {
    if (lines_ && lines_->size == size()) return;
    // Fewer lines, each taken as far as it goes, when the height holds
    // fewer than the text needs: a line below the edge would be lost
    // without a mark.
    Lines laid{size(), QFont(), {}};
    for (int lines = maxLines_; lines >= 1; --lines) {
        laid.font = fontAt(width(), lines);
        laid.lines = elidedLines(text_, laid.font, width(), lines);
        const int needed = accentOvershoot(laid.font) +
                           static_cast<int>(laid.lines.size()) * QFontMetrics(laid.font).lineSpacing();
        if (needed <= height()) break;
    }
    lines_ = std::move(laid);
}

QFont ElidedTextLabel::shownFont() const {
    layOut();
    return lines_->font;
}

QStringList ElidedTextLabel::shownLines() const {
    layOut();
    return lines_->lines;
}

int ElidedTextLabel::heightForWidth(int width) const {
    // Layouts ask again and again for the same widths while a page is built.
    if (height_ && height_->first == width) return height_->second;
    const QFont shown = fontAt(width, maxLines_);
    // One line at its full size whatever the width: nothing to lay out.
    const bool oneLine = maxLines_ == 1 && minimumScale_ >= 1;
    const auto count = oneLine ? (text_.isEmpty() || width <= 0 ? 0 : 1)
                               : elidedLines(text_, shown, width, maxLines_).size();
    const int height =
        count == 0 ? 0 : accentOvershoot(shown) + static_cast<int>(count) * QFontMetrics(shown).lineSpacing();
    height_ = std::pair{width, height};
    return height;
}

QSize ElidedTextLabel::sizeHint() const {
    const int width = fontMetrics().averageCharWidth() * 60;
    return {width, heightForWidth(width)};
}

QSize ElidedTextLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 10, 0};
}

void ElidedTextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) forget();
    QWidget::changeEvent(event);
}

void ElidedTextLabel::forget() {
    height_.reset();
    lines_.reset();
}

void ElidedTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFont shown = shownFont();
    painter.setFont(shown);
    const QFontMetrics metrics(shown);
    int y = accentOvershoot(shown) + metrics.ascent();
    for (const QString& line : shownLines()) {
        painter.drawText(QPoint(0, y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace sorvalind
