#include "kit/focus_ring.h"

#include "kit/focus_visibility.h"
#include "kit/text_styles.h"
#include "model/album_banner_tint.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <initializer_list>

namespace sorvalind {

namespace {

constexpr qreal ringWidth = 2.5;
// The outline's width each side of the ring.
constexpr qreal outlineWidth = 1.0;
constexpr int textOutset = focusRingTextOutset;
constexpr qreal textRadius = 4;

// A scroll area's viewport and the content it scrolls clip what lies over
// them: a ring never climbs past them.
bool clipsScrolledContent(const QWidget* widget) {
    for (const QWidget* each : std::initializer_list<const QWidget*>{widget, widget->parentWidget()}) {
        if (!each) continue;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(each->parentWidget());
        if (area && area->viewport() == each) return true;
    }
    return false;
}

} // namespace

QColor focusRingOutline(const QColor& ring) {
    // Black stands out more from the ring than white where dark text would
    // on a tint of its colour.
    const AlbumBannerTint tint{ring.redF(), ring.greenF(), ring.blueF()};
    return tint.usesDarkText() ? QColor(Qt::black) : QColor(Qt::white);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    if (!focusRingsShown()) return;
    const QColor ring = color.isValid() ? color : accentColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const qreal whole = ringWidth + 2 * outlineWidth;
    const qreal inset = whole / 2;
    const QRectF path = rect.adjusted(inset, inset, -inset, -inset);
    const qreal corner = std::max<qreal>(0, radius - inset);
    // Two tones: over a background of the ring's own colour (a cover, a
    // tinted header) the outline beneath it shows where the ring does not.
    painter.setPen(QPen(focusRingOutline(ring), whole));
    painter.drawRoundedRect(path, corner, corner);
    painter.setPen(QPen(ring, ringWidth));
    painter.drawRoundedRect(path, corner, corner);
    painter.restore();
}

FocusRing::FocusRing(QWidget* watched, QWidget* around, qreal radius, QColor color)
    : QWidget(holder(around->parentWidget())), watched_(watched), around_(around), radius_(radius),
      color_(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    watched->installEventFilter(this);
    if (around != watched) around->installEventFilter(this);
    if (FocusVisibility* visibility = FocusVisibility::instance())
        connect(visibility, &FocusVisibility::changed, this, &FocusRing::follow);
    // It may lie on an ancestor, or on a parent, that outlives `around`.
    connect(around, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
}

FocusRing* FocusRing::outside(QWidget* watched, QWidget* around, Area area) {
    auto* ring = new FocusRing(watched, around, textRadius);
    ring->area_ = std::move(area);
    ring->outside_ = true;
    return ring;
}

FocusRing* FocusRing::outside(QCheckBox* box) {
    return outside(box, box, [box] {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.icon = box->icon();
        option.iconSize = box->iconSize();
        return box->style()
            ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box)
            .intersected(box->rect());
    });
}

QWidget* FocusRing::holder(QWidget* parent) {
    // A splitter takes each new child for a pane, with a handle of its own
    // that it deletes when the child leaves.
    while (qobject_cast<QSplitter*>(parent))
        parent = parent->parentWidget();
    return parent;
}

QWidget* FocusRing::host(const QRect& ring) const {
    QWidget* at = holder(around_->parentWidget());
    if (!outside_ || !at) return at;
    while (!at->isWindow() && !clipsScrolledContent(at) &&
           !at->rect().contains(ring.translated(around_->mapTo(at, QPoint())))) {
        QWidget* above = holder(at->parentWidget());
        if (!above) break;
        at = above;
    }
    return at;
}

bool FocusRing::eventFilter(QObject* object, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        follow();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (object == watched_) hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow() {
    place(false);
}

void FocusRing::place(bool mayMove) {
    if (!watched_ || !around_) return;
    const QRect words = !outside_ ? QRect() : area_ ? area_() : around_->rect();
    const QRect ring = words.adjusted(-textOutset, -textOutset, textOutset, textOutset);
    // `around` may have been laid into a parent after the ring was made.
    QWidget* on = host(ring);
    if (!on) {
        // Nothing to lie on yet.
        hide();
        return;
    }
    if (on != parentWidget()) {
        if (!mayMove) {
            hide();
            moveLater();
            return;
        }
        setParent(on);
    }
    // A move of any widget between moves `around` on the ring's widget.
    for (QWidget* each = around_->parentWidget(); each && each != on; each = each->parentWidget())
        each->installEventFilter(this);
    const QPoint at = around_->mapTo(on, QPoint());
    if (!outside_) {
        setGeometry(QRect(at, around_->size()));
    } else {
        setGeometry(ring.translated(at));
        if (words.isEmpty()) {
            hide();
            return;
        }
    }
    if (watched_->hasFocus() && watched_->isVisible() && focusRingsShown()) {
        raise();
        show();
    } else {
        hide();
    }
}

void FocusRing::moveLater() {
    if (moveQueued_) return;
    moveQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            moveQueued_ = false;
            place(true);
        },
        Qt::QueuedConnection);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFocusRing(painter, rect(), radius_, color_);
}

} // namespace sorvalind
