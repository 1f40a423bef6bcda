#include "songs/downloads_delegate.h"

#include "kit/artwork_slot.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include "platform/text/byte_count.h"
#include "platform/text/locale_number.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <limits>

namespace sorvalind {

namespace {

// Row heights in pixels by kind, as sizeHint returns them. A 66-pixel job row holds the title at
// +6, the status at +28 and the bar at +52.
constexpr int headingHeight = 30;
constexpr int cancelAllHeight = 36;
constexpr int jobHeight = 66;
constexpr int recordHeight = 48;
// Left and right inset of every row's content; the icon buttons end this far from the right edge.
constexpr int margin = 16;
constexpr int iconButton = 24;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The status runs from the left inset to 8 pixels short of the action button, 16 high and 28 below
// the cell top. A cell at x 0 with its action at 300 gives x 16 and width 276.
QRect statusRect(const QRect& cell, const QRect& action) {
    return {cell.left() + margin, cell.top() + 28, action.left() - 8 - (cell.left() + margin), 16};
}

// The bar spans the cell inside both insets, 5 high and 52 below the top: a 400-wide cell gives a
// 368-wide track.
QRect trackRect(const QRect& cell) {
    return {cell.left() + margin, cell.top() + 52, cell.width() - 2 * margin, 5};
}

} // namespace

DownloadsDelegate::DownloadsDelegate(AppModel* model, const DownloadsModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), covers_(model, [this] { emit coverArrived(); }) {
    // What rows show is known by position: once rows come, go or move, the
    // next tick repaints whole status lines.
    const auto forget = [this] {
        paintedHeads_.clear();
        paintedDone_.clear();
    };
    connect(&rows_, &QAbstractItemModel::modelReset, this, forget);
    connect(&rows_, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&rows_, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(&rows_, &QAbstractItemModel::rowsMoved, this, forget);
    connect(&rows_, &QAbstractItemModel::layoutChanged, this, forget);
}

// The callout case breaks out to the shared return, so every slot maps to its own font.
const QFont& DownloadsDelegate::Fonts::operator[](FontSlot slot) const {
    switch (slot) {
    case FontSlot::heading:
        return heading;
    case FontSlot::body:
        return body;
    case FontSlot::caption:
        return caption;
    case FontSlot::callout:
        break;
    }
    return callout;
}

const DownloadsDelegate::Fonts& DownloadsDelegate::fonts() const {
    const QFont application = QApplication::font();
    // The font set is rebuilt only on first use or when the application font changes; otherwise
    // the cached set is returned.
    if (fonts_.ready && application == fonts_.application) return fonts_;
    fonts_.ready = true;
    fonts_.application = application;
    fonts_.heading = textFont(TextStyle::subheadline);
    fonts_.heading.setBold(true);
    fonts_.body = textFont(TextStyle::body);
    fonts_.caption = textFont(TextStyle::caption);
    fonts_.callout = textFont(TextStyle::callout);
    const QFontMetricsF caption(fonts_.caption);
    fonts_.captionAscent = caption.ascent();
    fonts_.captionMaxWidth = caption.maxWidth();
    const QFontMetrics callout(fonts_.callout);
    // A text button's width is its label's advance in the callout font, which it is drawn in, plus
    // 20 pixels of padding.
    fonts_.pauseWidth = callout.horizontalAdvance(QStringLiteral("Pause")) + 20;
    fonts_.retryWidth = callout.horizontalAdvance(QStringLiteral("Retry")) + 20;
    fonts_.cancelAllWidth = callout.horizontalAdvance(QStringLiteral("Cancel All Transfers")) + 20;
    // The cached elided texts were laid out in the old fonts, so they are dropped too.
    elidedTexts_.clear();
    return fonts_;
}

int DownloadsDelegate::textButtonWidth(DownloadsHit button) const {
    const Fonts& all = fonts();
    switch (button) {
    case DownloadsHit::pause:
        return all.pauseWidth;
    case DownloadsHit::retry:
        return all.retryWidth;
    default:
        // Any other button, Cancel All included, gets the Cancel All width.
        return all.cancelAllWidth;
    }
}

const QStaticText& DownloadsDelegate::ElidedTexts::get(const QString& text, const QFont& font, FontSlot slot,
                                                       int width) {
    // Negative widths clamp to 0 and share one key. Because the width is part of the key, the same
    // title at a new column width is laid out anew.
    Key key{text, slot, std::max(0, width)};
    if (const auto found = kept_.constFind(key); found != kept_.cend()) return *found;
    // Bounded: the texts of a long session's ticks are not kept for ever.
    if (kept_.size() >= 1024) kept_.clear();
    // prepare() lays the text out once for this font, and drawStaticText reuses that layout.
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    // Most texts fit, and eliding lays the text out once more.
    if (laidOut.size().width() > key.width) {
        // The elided text is stored under the full text's key, so the next lookup finds it without
        // measuring.
        laidOut.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, key.width));
        laidOut.prepare(QTransform(), font);
    }
    return *kept_.insert(std::move(key), std::move(laidOut));
}

void DownloadsDelegate::drawText(QPainter& painter, const QRect& rect, const QString& text, FontSlot slot,
                                 const QColor& color, Qt::Alignment alignment) const {
    const QFont& font = fonts()[slot];
    const QStaticText& laidOut = elidedTexts_.get(text, font, slot, rect.width());
    const QSizeF size = laidOut.size();
    qreal x = rect.left();
    // Right alignment puts the text's end at rect.right() + 1, the rect's outer edge: a rect from
    // 10 to 109 and a 40-wide text start at x 70.
    if (alignment & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    // Always centred vertically, whatever the alignment asks.
    const qreal y = rect.top() + (rect.height() - size.height()) / 2;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, y), laidOut);
}

const DownloadsDelegate::StatusLine& DownloadsDelegate::statusLine(const DownloadJob& job) const {
    // A tick asks for a line twice, to repaint it and to paint it, and the
    // byte count is formatted for the user's locale.
    std::string key = job.status;
    // Null bytes separate the parts, so a status text cannot run into the quality value and give
    // the same key as another job.
    key += '\0';
    key += job.quality.rawValue();
    key += '\0';
    // An unknown byte count leaves the last part empty.
    if (job.receivedBytes) key += std::to_string(*job.receivedBytes);
    if (const auto found = statusLines_.find(key); found != statusLines_.end()) return found->second;
    // Cleared whole at 256 entries, like the elided texts at 1024.
    if (statusLines_.size() >= 256) statusLines_.clear();
    const QString line = qt(job.quality.label() + " · " + job.statusDescription());
    // The line's last part is what a tick changes.
    const qsizetype split = line.lastIndexOf(QStringLiteral(" · ")) + 3;
    return statusLines_.emplace(std::move(key), StatusLine{line.left(split), line.mid(split)}).first->second;
}

QStaticText DownloadsDelegate::statusHead(const StatusLine& line) const {
    // No width limit, so the start is never elided and its size is its real width, which
    // progressParts uses.
    return elidedTexts_.get(line.stable, fonts().caption, FontSlot::caption, std::numeric_limits<int>::max());
}

void DownloadsDelegate::paintStatus(QPainter& painter, const QRect& rect, const DownloadJob& job, int row,
                                    const QColor& color) const {
    // An error line is drawn whole in red and the painted start is forgotten, so the next tick
    // repaints the whole status.
    if (job.error) {
        paintedHeads_.remove(row);
        drawText(painter, rect, qt(*job.error), FontSlot::caption, QColor(0xd0, 0x30, 0x30));
        return;
    }
    const StatusLine line = statusLine(job);
    const Fonts& all = fonts();
    const QFont& font = all.caption;
    const QStaticText head = statusHead(line);
    const qreal headWidth = head.size().width();
    // The end is new on most ticks and drawn once: laying it out to keep
    // costs more than drawing it. A bound on its width says whether it fits
    // without measuring it.
    const qreal bound = static_cast<qreal>(all.captionMaxWidth) * static_cast<qreal>(line.changing.size());
    // When even the exact measure overflows, the whole line goes through drawText, which elides
    // it, and the start is forgotten.
    if (headWidth + bound > rect.width() &&
        headWidth + QFontMetricsF(font).horizontalAdvance(line.changing) > rect.width()) {
        paintedHeads_.remove(row);
        drawText(painter, rect, line.stable + line.changing, FontSlot::caption, color);
        return;
    }
    painter.setFont(font);
    painter.setPen(color);
    const qreal y = rect.top() + (rect.height() - head.size().height()) / 2;
    // The start ends in a space, so nothing of it is drawn from here on.
    const int headRight = static_cast<int>(headWidth);
    const QRect headArea(rect.left(), rect.top(), headRight, rect.height());
    // The start is drawn only if exposed. It is recorded as painted only when there is no exposed
    // region or that region covers the start whole; a partial repaint forgets it, so the next tick
    // redraws it.
    if (exposed(headArea)) {
        painter.drawStaticText(QPointF(rect.left(), y), head);
        if (!exposed_ || exposed_->intersected(headArea) == QRegion(headArea))
            paintedHeads_.insert(row, line.stable);
        else
            paintedHeads_.remove(row);
    }
    // drawText at a point places the baseline there, hence the ascent added to the centred top.
    if (exposed(QRect(rect.left() + headRight, rect.top(), rect.width() - headRight, rect.height())))
        painter.drawText(QPointF(rect.left() + headWidth, y + all.captionAscent), line.changing);
}

int DownloadsDelegate::doneWidth(const QRect& track, const DownloadJob& job) {
    // Progress is clamped to 0..1. A 368 track at 0.5 gives 184; values out of range give 0 or the
    // full width.
    return qRound(track.width() * std::clamp(job.progress, 0.0, 1.0));
}

void DownloadsDelegate::fillBar(QPainter& painter, const QRect& rect, const QColor& color) const {
    // cap is half the height rounded up: a height of 5 gives 3.
    const int cap = (rect.height() + 1) / 2;
    // A bar narrower than two caps (under 6 for height 5) is drawn directly as one rounded rect.
    if (rect.width() < 2 * cap) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
        return;
    }
    // Both ends come from one small drawn bar, the middle is a plain fill:
    // drawing round ends costs more than the rest of a job's row.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Keyed by height, pixel ratio and colour, since each changes the pixmap.
    const BarKey key{rect.height(), ratio, quint64(color.rgba64())};
    auto found = barEnds_.constFind(key);
    if (found == barEnds_.cend()) {
        // The pixmap is a whole rounded bar 2 × cap wide in device pixels; its two halves are the
        // bar's two ends.
        QPixmap ends((QSizeF(2 * cap, rect.height()) * ratio).toSize());
        ends.setDevicePixelRatio(ratio);
        ends.fill(Qt::transparent);
        QPainter drawing(&ends);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawing.setPen(Qt::NoPen);
        drawing.setBrush(color);
        drawing.drawRoundedRect(QRectF(0, 0, 2 * cap, rect.height()), rect.height() / 2.0,
                                rect.height() / 2.0);
        drawing.end();
        // A few colours in a few sizes; a changed palette starts over.
        if (barEnds_.size() >= 32) barEnds_.clear();
        found = barEnds_.insert(key, ends);
    }
    const QPixmap& ends = *found;
    const qreal half = cap * ratio;
    // The left half goes at the start, the middle is filled, and the right half ends at
    // rect.right() + 1. For a rect from 16 to 383 with cap 3, the ends cover 16–18 and 381–383 and
    // the fill covers 19–380.
    painter.drawPixmap(QPointF(rect.left(), rect.top()), ends, QRectF(0, 0, half, ends.height()));
    painter.fillRect(QRect(rect.left() + cap, rect.top(), rect.width() - 2 * cap, rect.height()), color);
    painter.drawPixmap(QPointF(rect.right() + 1 - cap, rect.top()), ends,
                       QRectF(half, 0, half, ends.height()));
}

DownloadsHit DownloadsDelegate::jobAction(const DownloadJob& job) {
    // An active job offers Pause, any other job Retry; both use the action slot left of cancel.
    return job.isActive() ? DownloadsHit::pause : DownloadsHit::retry;
}

QSize DownloadsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto row = rows_.row(index.row());
    // Positions with no row get the record height.
    int height = recordHeight;
    if (row) switch (row->kind) {
        case DownloadsModel::Kind::transfersHeading:
        case DownloadsModel::Kind::offlineHeading:
            height = headingHeight;
            break;
        case DownloadsModel::Kind::cancelAll:
            height = cancelAllHeight;
            break;
        case DownloadsModel::Kind::job:
            height = jobHeight;
            break;
        case DownloadsModel::Kind::record:
            height = recordHeight;
            break;
        }
    // Width follows the view; only the height depends on the kind.
    return {option.rect.width(), height};
}

QRect DownloadsDelegate::buttonRect(const QRect& cell, int position, DownloadsHit button) const {
    const auto row = rows_.row(position);
    if (!row) return {};
    const int right = cell.right() - margin;
    switch (row->kind) {
    case DownloadsModel::Kind::cancelAll: {
        if (button != DownloadsHit::cancelAll) return {};
        const int width = textButtonWidth(DownloadsHit::cancelAll);
        // Cancel All sits at the left, inset 5 at top and bottom: 26 high in a 36-pixel row.
        return {cell.left() + margin, cell.top() + 5, width, cell.height() - 10};
    }
    case DownloadsModel::Kind::job: {
        const DownloadJob& job = rows_.jobs()[row->item];
        // Cancel is 24 square at the right, 10 below the top: a cell whose right edge is 399 puts
        // it at 360.
        const QRect cancel(right - iconButton + 1, cell.top() + 10, iconButton, iconButton);
        if (button == DownloadsHit::cancel) return cancel;
        // Only the button jobAction picks has a rect; the other text button gets an empty one.
        if (button != jobAction(job)) return {};
        const int width = textButtonWidth(button);
        // The action button ends 8 pixels left of cancel: with cancel at 360 and a 60-wide Pause,
        // it covers 292 to 351.
        return {cancel.left() - 8 - width, cell.top() + 10, width, iconButton};
    }
    case DownloadsModel::Kind::record:
        if (button != DownloadsHit::play) return {};
        // Play is centred vertically: 12 below the top in a 48-pixel row.
        return {right - iconButton + 1, cell.top() + (cell.height() - iconButton) / 2, iconButton,
                iconButton};
    default:
        return {};
    }
}

DownloadsHit DownloadsDelegate::hit(const QRect& cell, int row, const QPoint& point) const {
    // Each kind is tried in turn. buttonRect returns an empty rect for kinds the row lacks, and an
    // empty rect contains no point.
    for (DownloadsHit button : {DownloadsHit::cancelAll, DownloadsHit::pause, DownloadsHit::retry,
                                DownloadsHit::cancel, DownloadsHit::play})
        if (buttonRect(cell, row, button).contains(point)) return button;
    return DownloadsHit::none;
}

std::array<QRect, 2> DownloadsDelegate::progressParts(const QRect& cell, int row) const {
    const DownloadJob* job = rows_.job(row);
    // A row that is not a job repaints as the whole cell.
    if (!job) return {cell, QRect()};
    // The status rect, left of the current action button, as paint lays it out.
    QRect status = statusRect(cell, buttonRect(cell, row, jobAction(*job)));
    // A start the row already shows whole stays as it is.
    if (const auto painted = paintedHeads_.constFind(row); painted != paintedHeads_.cend() && !job->error) {
        const StatusLine line = statusLine(*job);
        // The start is skipped only when the painted start equals the current one; a changed
        // quality or status text repaints the whole line.
        if (*painted == line.stable)
            status.setLeft(status.left() + static_cast<int>(statusHead(line).size().width()));
    }
    QRect track = trackRect(cell);
    // Of a bar the row already shows, only the span between the old and the
    // new end, round end included, changes.
    if (const auto painted = paintedDone_.constFind(row);
        painted != paintedDone_.cend() && !DownloadsModel::isIndeterminate(*job)) {
        const int done = doneWidth(track, *job);
        const int cap = (track.height() + 1) / 2;
        const int low = std::min(*painted, done);
        const int high = std::max(*painted, done);
        // An unchanged end gives an empty bar rect, so no bar repaint.
        if (low == high) return {status, QRect()};
        // Backs up one cap from the lower end so its round end is redrawn, or starts from 0 when
        // that end is within two caps. With cap 3, old 100 and new 120, the span starts at 97 and
        // is min(368, 123) - 97 = 26 wide.
        const int left = low < 2 * cap ? 0 : low - cap;
        track = QRect(track.left() + left, track.top(), std::min(track.width(), high + cap) - left,
                      track.height());
    }
    return {status, track};
}

void DownloadsDelegate::setPointer(int row, DownloadsHit hovered, DownloadsHit pressed) {
    // Stored for the next paint; the caller triggers the repaint.
    pointerRow_ = row;
    hovered_ = hovered;
    pressed_ = pressed;
}

void DownloadsDelegate::paintButton(QPainter& painter, const QRect& rect, const QString& text,
                                    const QString& symbol, bool destructive, int row, DownloadsHit button,
                                    const QPalette& palette) const {
    const bool hovered = row == pointerRow_ && hovered_ == button;
    // Pressed counts only while the pointer is still over the same button.
    const bool pressed = hovered && pressed_ == button;
    const QColor foreground = destructive ? QColor(0xd0, 0x30, 0x30) : palette.color(QPalette::ButtonText);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Text buttons always get a fill; icon buttons get one only while hovered. The alpha is 0.07
    // at rest, 0.14 hovered and 0.22 pressed.
    if (!text.isEmpty() || hovered) {
        QColor fill = palette.color(QPalette::WindowText);
        fill.setAlphaF(pressed ? 0.22f : hovered ? 0.14f : 0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The half-pixel inset keeps the antialiased edge inside the rect.
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    if (!text.isEmpty()) {
        drawText(painter, rect, text, FontSlot::callout, foreground, Qt::AlignCenter);
    } else {
        const int side = 14;
        // A 24-pixel rect at 360 has center() 371, so the 14-pixel icon spans 365 to 378, centred
        // on 371.5 like the rect.
        const QRect icon(rect.center() - QPoint(side / 2 - 1, side / 2 - 1), QSize(side, side));
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(icon, symbolPixmap(symbol, icon.size(), foreground, ratio));
    }
    painter.restore();
}

void DownloadsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto row = rows_.row(index.row());
    if (!row) return;
    const QRect cell = option.rect;
    const QPalette& palette = option.palette;
    const int position = index.row();
    painter->save();
    const QColor secondary = secondaryTextColor(palette);
    switch (row->kind) {
    case DownloadsModel::Kind::transfersHeading:
    case DownloadsModel::Kind::offlineHeading:
        drawText(*painter,
                 QRect(cell.left() + margin, cell.top() + 8, cell.width() - 2 * margin, cell.height() - 10),
                 index.data().toString(), FontSlot::heading, secondary);
        break;
    case DownloadsModel::Kind::cancelAll:
        paintButton(*painter, buttonRect(cell, position, DownloadsHit::cancelAll),
                    QStringLiteral("Cancel All Transfers"), {}, true, position, DownloadsHit::cancelAll,
                    palette);
        break;
    case DownloadsModel::Kind::job: {
        const DownloadJob& job = rows_.jobs()[row->item];
        const DownloadsHit action = jobAction(job);
        const QRect actionRect = buttonRect(cell, position, action);
        const QRect status = statusRect(cell, actionRect);
        const QRect title(status.left(), cell.top() + 6, status.width(), 19);
        // Each part is drawn only if exposed, so a repaint clipped to progressParts' rects touches
        // just the changed status end and bar span.
        if (exposed(title))
            drawText(*painter, title, qt(job.song.title), FontSlot::body, palette.color(QPalette::Text));
        if (exposed(status)) paintStatus(*painter, status, job, position, secondary);
        if (exposed(actionRect))
            paintButton(*painter, actionRect,
                        action == DownloadsHit::pause ? QStringLiteral("Pause") : QStringLiteral("Retry"), {},
                        false, position, action, palette);
        if (const QRect cancel = buttonRect(cell, position, DownloadsHit::cancel); exposed(cancel))
            paintButton(*painter, cancel, {}, QStringLiteral("xmark"), false, position, DownloadsHit::cancel,
                        palette);
        const QRect trackArea = trackRect(cell);
        if (!exposed(trackArea)) break;
        QColor groove = palette.color(QPalette::WindowText);
        groove.setAlphaF(0.12f);
        // The groove is drawn the full width under the done part or stripe.
        fillBar(*painter, trackArea, groove);
        if (DownloadsModel::isIndeterminate(job)) {
            // Without a length there is no fraction: a stripe sweeps across.
            const int width = qRound(trackArea.width() * 0.3);
            // sweep_ moves the stripe's left edge across the free width. On a 368 track the stripe
            // is 110 wide, and a sweep_ of 0.5 starts it 129 in.
            const int left = trackArea.left() + qRound((trackArea.width() - width) * sweep_);
            fillBar(*painter, QRect(left, trackArea.top(), width, trackArea.height()), accentColor());
            // Forgetting the end makes the first determinate paint after this repaint the whole
            // bar.
            paintedDone_.remove(position);
        } else {
            const int done = doneWidth(trackArea, job);
            // A done width of 0 leaves only the groove.
            if (done > 0)
                fillBar(*painter, QRect(trackArea.topLeft(), QSize(done, trackArea.height())), accentColor());
            // Whatever part of the bar was painted, the rest already showed
            // the same: a change of the end repaints the span it moves over.
            paintedDone_.insert(position, done);
        }
        break;
    }
    case DownloadsModel::Kind::record: {
        const DownloadRecord& record = rows_.records()[row->item];
        // The item background is drawn without text, so selection and hover look like other item
        // views.
        QStyleOptionViewItem background = option;
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        const QRectF cover(cell.left() + margin, cell.top() + 3, 42, 42);
        // A null image means no picture yet; covers_ emits coverArrived when one comes.
        const QImage image = record.song.coverArt ? covers_.image(*record.song.coverArt) : QImage();
        paintArtwork(*painter, cover, image, QStringLiteral("music.note"), palette);
        const QRect play = buttonRect(cell, position, DownloadsHit::play);
        const QString size = qt(fileByteCountText(record.bytes, text::userLocaleId()));
        // The size column is the caption advance plus 4, and the text column ends 12 pixels left
        // of it.
        const int sizeWidth = QFontMetrics(fonts().caption).horizontalAdvance(size) + 4;
        const QRect sizeRect(play.left() - 12 - sizeWidth, cell.top(), sizeWidth, cell.height());
        const int textLeft = static_cast<int>(cover.right()) + 12;
        const int textWidth = sizeRect.left() - 12 - textLeft;
        drawText(*painter, QRect(textLeft, cell.top() + 6, textWidth, 19), qt(record.song.title),
                 FontSlot::body, palette.color(QPalette::Text));
        drawText(*painter, QRect(textLeft, cell.top() + 26, textWidth, 16),
                 qt(record.song.artistNames() + " · " + record.quality.label()), FontSlot::caption,
                 secondary);
        drawText(*painter, sizeRect, size, FontSlot::caption, secondary, Qt::AlignRight | Qt::AlignVCenter);
        paintButton(*painter, play, {}, QStringLiteral("play.fill"), false, position, DownloadsHit::play,
                    palette);
        break;
    }
    }
    painter->restore();
}

bool DownloadsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    // Pause and Retry show their label and get no tip. A point off every button hides any shown
    // tip.
    switch (hit(option.rect, index.row(), event->pos())) {
    case DownloadsHit::cancelAll:
        tip = QString::fromLatin1(cancelAllHelp);
        break;
    case DownloadsHit::cancel:
        tip = QStringLiteral("Cancel download");
        break;
    case DownloadsHit::play:
        tip = QStringLiteral("Play offline copy");
        break;
    default:
        break;
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        // Returns true, so the base delegate's item tooltip does not show.
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace sorvalind
