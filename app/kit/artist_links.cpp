/*
 * Lays one line of artist credits out as runs that each carry their own rectangle, then paints,
 * hit-tests, focuses and exposes those runs. Each method recomputes the runs through
 * layoutArtistLinks from artists_, fallback_, the font and the current width, so there is no
 * stored layout that could go stale after a resize. Credit indices are the only shared state:
 * pressed_ tracks a mouse press and focused_ the keyboard's link, and setArtists clears both
 * through changed() because they name positions in the old list. Accessible children are the link
 * runs in on-screen order, so a child index and a credit index can differ.
 */
#include "kit/artist_links.h"

#include "kit/elided_text.h"
#include "kit/focus_home.h"
#include "kit/focus_ring.h"
#include "kit/plain_text.h"
#include "kit/text_styles.h"
#include "reader/accessible_factory.h"
#include "reader/accessible_text.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace sorvalind {

namespace {

// Only the separator between two credits; the fallback never gets one.
const QString separator = QStringLiteral(", ");

// One piece of text on the line, and the index of its credit only when that credit has an
// identifier.
struct Piece {
    QString text;
    std::optional<std::size_t> artist;
};

// For example, A with an id and B without one give [A→0, ", "→none, B→none]. No credits at all
// give the fallback alone, as plain text.
std::vector<Piece> pieces(const std::vector<Artist>& artists, const QString& fallback) {
    if (artists.empty()) return {{fallback, std::nullopt}};
    std::vector<Piece> result;
    for (std::size_t index = 0; index < artists.size(); ++index) {
        if (index > 0) result.push_back({separator, std::nullopt});
        const Artist& artist = artists[index];
        result.push_back({QString::fromStdString(artist.name),
                          artist.id.empty() ? std::nullopt : std::optional<std::size_t>(index)});
    }
    return result;
}

// Exposes the line as a grouping whose children are the link items that AccessibleItems supplies.
class ArtistLinksAccessible final : public AccessibleItemsWidget {
public:
    explicit ArtistLinksAccessible(ArtistLinks* links)
        : AccessibleItemsWidget(links, QAccessible::Grouping) {}
};

// True when at least one credit could be a link, which decides whether the line takes Tab focus.
bool anyLink(const std::vector<Artist>& artists) {
    return std::any_of(artists.begin(), artists.end(),
                       [](const Artist& artist) { return !artist.id.empty(); });
}

} // namespace

// Places pieces left to right and stops at the first one that does not fit. For example, with
// width 100 and advances 40, 10 and 70, the first two runs span 0–40 and 40–50, and the third is
// elided into the remaining 50 and ends the line. An elision that leaves nothing adds no run.
std::vector<ArtistLinkRun> layoutArtistLinks(const std::vector<Artist>& artists, const QString& fallback,
                                             const QFontMetricsF& metrics, qreal width) {
    std::vector<ArtistLinkRun> runs;
    qreal x = 0;
    const qreal height = metrics.height();
    for (Piece& piece : pieces(artists, fallback)) {
        const qreal advance = metrics.horizontalAdvance(piece.text);
        if (x + advance <= width) {
            runs.push_back({std::move(piece.text), QRectF(x, 0, advance, height), piece.artist});
            x += advance;
            continue;
        }
        // The rest does not fit: this run ends the line, cut short.
        const QString cut = metrics.elidedText(piece.text, Qt::ElideRight, std::max<qreal>(0, width - x));
        if (!cut.isEmpty())
            runs.push_back({cut, QRectF(x, 0, metrics.horizontalAdvance(cut), height), piece.artist});
        break;
    }
    return runs;
}

// Mouse tracking lets the cursor change over links without a button held. The line starts out of
// the tab chain until changed() finds a link.
ArtistLinks::ArtistLinks(QWidget* parent) : QWidget(parent), linkColor_(accentColor()) {
    installAccessibleOnce<ArtistLinks, ArtistLinksAccessible>();
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Around the focused link's words, accents over capitals included.
    ring_ = FocusRing::outside(this, this, [this]() -> QRect {
        if (!focused_) return {};
        for (const ArtistLinkRun& run : linkRuns())
            if (run.artist == focused_)
                return run.rect.translated(0, lineTop())
                    .adjusted(0, -accentOvershoot(font()), 0, 0)
                    .toAlignedRect()
                    .intersected(rect());
        return {};
    });
}

void ArtistLinks::setArtists(std::vector<Artist> artists, QString fallback) {
    // The items from before the change, so that a reader is told only what actually changed.
    const std::vector<AccessibleItem> before = readAccessibleItems(*this);
    artists_ = std::move(artists);
    fallback_ = std::move(fallback);
    changed();
    tellAccessibleItemChanges(*this, before);
}

void ArtistLinks::setLinkColor(const QColor& color) {
    linkColor_ = color;
    update();
}

void ArtistLinks::changed() {
    // Both indices refer to the old credits, so they are cleared before anything uses them.
    pressed_.reset();
    // Read before the focus policy changes, which may take the focus away.
    const bool keyboard = hasFocus();
    focused_.reset();
    if (ring_) ring_->follow();
    // Only links take the keyboard; a line of plain names is text.
    setFocusPolicy(anyLink(artists_) ? Qt::TabFocus : Qt::NoFocus);
    // A line that has lost its links must not keep the keyboard: focusNextChild moves it on unless
    // surrenderFocus has already placed it.
    if (focusPolicy() == Qt::NoFocus && hasFocus() && !surrenderFocus(*this)) focusNextChild();
    // The joined text, for example "A, B", becomes the widget's accessible name.
    QString whole;
    for (const Piece& piece : pieces(artists_, fallback_))
        whole += piece.text;
    updateGeometry();
    update();
    // The keyboard stays on the line, on its first link, and a reader hears
    // that link anew.
    if (keyboard && hasFocus()) {
        const std::vector<ArtistLinkRun> links = linkRuns();
        // The widget already has focus, so focusInEvent will not run again. The first link is set
        // here, and no Focus event is sent for it.
        if (!links.empty()) focusLink(links.front().artist, false);
    }
    updateAccessibleName(*this, whole);
}

std::vector<ArtistLinkRun> ArtistLinks::runs() const {
    return layoutArtistLinks(artists_, fallback_, QFontMetricsF(font()), width());
}

qreal ArtistLinks::lineTop() const {
    // The line sits in the middle, with room above for accented capitals.
    const int over = accentOvershoot(font());
    // The font's box, plus the overshoot above it, is centred in the height. For example, height
    // 24, font height 16 and overshoot 2 give (24−16−2)/2+2 = 5.
    return (height() - QFontMetricsF(font()).height() - over) / 2 + over;
}

std::vector<ArtistLinkRun> ArtistLinks::linkRuns() const {
    std::vector<ArtistLinkRun> links = runs();
    // Keeps only link runs, in their left-to-right order.
    std::erase_if(links, [](const ArtistLinkRun& run) { return !run.artist; });
    return links;
}

std::optional<std::size_t> ArtistLinks::linkAt(const QPointF& point) const {
    const qreal top = lineTop();
    for (const ArtistLinkRun& run : runs())
        if (run.artist && run.rect.translated(0, top).contains(point)) return run.artist;
    return std::nullopt;
}

// The full, unelided width, and the height of one line plus room for accents.
QSize ArtistLinks::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal width = 0;
    for (const Piece& piece : pieces(artists_, fallback_))
        width += metrics.horizontalAdvance(piece.text);
    return {qCeil(width), qCeil(metrics.height()) + accentOvershoot(font())};
}

// A zero minimum width lets layouts squeeze the line, and the runs then elide.
QSize ArtistLinks::minimumSizeHint() const {
    return {0, qCeil(QFontMetricsF(font()).height()) + accentOvershoot(font())};
}

bool ArtistLinks::event(QEvent* event) {
    // A link shows "Show <name>". Anywhere else, any open tooltip is hidden and the event is
    // marked ignored.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto link = linkAt(help->pos())) {
            QToolTip::showText(
                help->globalPos(),
                plainToolTip(QStringLiteral("Show ") + QString::fromStdString(artists_[*link].name)), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ArtistLinks::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetricsF metrics(font());
    // A whole-pixel baseline draws every line alike, wherever it sits.
    const qreal baseline = qRound(lineTop() + metrics.ascent());
    const QColor secondary = secondaryTextColor(palette());
    for (const ArtistLinkRun& run : runs()) {
        // Links take linkColor_; separators, plain names and the fallback take the secondary
        // colour.
        painter.setPen(run.artist ? linkColor_ : secondary);
        painter.drawText(QPointF(run.rect.left(), baseline), run.text);
    }
}

void ArtistLinks::mouseMoveEvent(QMouseEvent* event) {
    if (linkAt(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void ArtistLinks::mousePressEvent(QMouseEvent* event) {
    // Only a left press on a link is kept. Any other press goes on to QWidget, so the parent can
    // handle it.
    pressed_ = event->button() == Qt::LeftButton ? linkAt(event->position()) : std::nullopt;
    if (!pressed_) QWidget::mousePressEvent(event);
}

void ArtistLinks::mouseReleaseEvent(QMouseEvent* event) {
    // The press is cleared whatever happens, so a stale press can never fire later.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    // Released over the link it was pressed on, as a button does.
    if (pressed && event->button() == Qt::LeftButton && linkAt(event->position()) == pressed) {
        press(*pressed);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ArtistLinks::leaveEvent(QEvent* event) {
    unsetCursor();
    QWidget::leaveEvent(event);
}

void ArtistLinks::press(std::size_t artist) {
    // Checks the index and the identifier again, since accessible presses reach here as well.
    if (artist < artists_.size() && !artists_[artist].id.empty())
        emit artistClicked(QString::fromStdString(artists_[artist].id), static_cast<int>(artist));
}

void ArtistLinks::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focused_) {
        // A held key presses only once, but its repeats are still swallowed.
        if (!event->isAutoRepeat()) press(*focused_);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves the keyboard to a credit's link, or clears it with nullopt, and redraws the ring. A reader
// is told only when accessibility is active and `tell` is set.
void ArtistLinks::focusLink(std::optional<std::size_t> artist, bool tell) {
    focused_ = artist;
    if (ring_) ring_->follow();
    update();
    if (!tell || !QAccessible::isActive() || !artist) return;
    const std::vector<ArtistLinkRun> links = linkRuns();
    for (std::size_t index = 0; index < links.size(); ++index)
        if (links[index].artist == artist) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            // The child index is the position among links, not among credits. For example, with
            // credits [A without id, B, C], C is credit 2 but child 1.
            focus.setChild(static_cast<int>(index));
            QAccessible::updateAccessibility(&focus);
        }
}

void ArtistLinks::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const std::vector<ArtistLinkRun> links = linkRuns();
    if (links.empty()) {
        focusLink(std::nullopt);
        return;
    }
    // Whether the remembered link still shows, since after a resize it may have been elided away.
    const bool kept = focused_ && std::any_of(links.begin(), links.end(), [&](const ArtistLinkRun& run) {
                          return run.artist == focused_;
                      });
    // Coming back from behind starts at the last link, as Shift+Tab goes.
    if (event->reason() == Qt::BacktabFocusReason)
        focusLink(links.back().artist, false);
    else if (event->reason() == Qt::TabFocusReason || !kept)
        focusLink(links.front().artist, false);
    else
        focusLink(focused_, false);
    // The link is told after the line, which Qt tells once this returns: the
    // link is where the keyboard is.
    tellFocusedItemLater(*this);
}

void ArtistLinks::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool ArtistLinks::focusNextPrevChild(bool next) {
    // Tab moves between links inside the line. Only past the last link, or before the first, does
    // focus leave for Qt's next widget.
    if (hasFocus() && focused_) {
        const std::vector<ArtistLinkRun> links = linkRuns();
        const auto at = std::find_if(links.begin(), links.end(),
                                     [&](const ArtistLinkRun& run) { return run.artist == focused_; });
        if (at != links.end()) {
            if (next && at + 1 != links.end()) {
                focusLink((at + 1)->artist);
                return true;
            }
            if (!next && at != links.begin()) {
                focusLink((at - 1)->artist);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

int ArtistLinks::accessibleItemCount() const {
    // Counted on the current layout, so links elided away drop out of the count.
    return static_cast<int>(linkRuns().size());
}

AccessibleItem ArtistLinks::accessibleItem(int index) const {
    const std::vector<ArtistLinkRun> links = linkRuns();
    // Indexes with at(), so an out-of-range index throws rather than reads past the end.
    const ArtistLinkRun& run = links.at(static_cast<std::size_t>(index));
    AccessibleItem item;
    item.name = QString::fromStdString(artists_[*run.artist].name);
    item.description = QStringLiteral("Show ") + item.name;
    item.role = QAccessible::Link;
    // The accessible rectangle is in widget coordinates, shifted by lineTop like the hit test.
    item.rect = run.rect.translated(0, lineTop()).toAlignedRect();
    item.focused = run.artist == focused_;
    return item;
}

void ArtistLinks::pressAccessibleItem(int index) {
    const std::vector<ArtistLinkRun> links = linkRuns();
    // An out-of-range index is ignored.
    if (index >= 0 && static_cast<std::size_t>(index) < links.size())
        press(*links[static_cast<std::size_t>(index)].artist);
}

} // namespace sorvalind
