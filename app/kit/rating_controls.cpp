/*
 * Builds the rating submenu and StarRatingControl. Each submenu item calls a shared copy of the
 * callback with its own value. The control holds the effective rating, the hovered star and the
 * item name. Every setter and every palette change runs refresh(), which rewrites the accessible
 * texts, the tooltips, the star that is on and the clear button, then calls refreshStars() for the
 * icons. Enter and Leave on a star, caught by the control's event filter, change only hovered_ and
 * the icons. Clicks report a value through onRate_ and never change rating_; the caller sets it
 * back with setRating().
 */
#include "kit/rating_controls.h"

#include "kit/flat_symbol_button.h"
#include "kit/focus_ring.h"
#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "kit/toggle_button.h"
#include "reader/accessible_text.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace sorvalind {

int effectiveRating(std::optional<std::int64_t> rating) {
    // For example, 7 gives 5, -2 gives 0 and no rating gives 0.
    return rating ? static_cast<int>(std::clamp<std::int64_t>(*rating, 0, 5)) : 0;
}

QString ratingItemText(int value) {
    if (value == 0) return QStringLiteral("No Rating");
    return QString::number(value) + (value == 1 ? QStringLiteral(" star") : QStringLiteral(" stars"));
}

QMenu* addRatingMenu(QMenu& menu, std::optional<std::int64_t> rating, RatingCallback onRate) {
    QMenu* submenu = menu.addMenu(symbolIcon(QStringLiteral("star"), menu.palette().color(QPalette::Text)),
                                  QStringLiteral("Rating"));
    auto* group = new QActionGroup(submenu);
    group->setExclusive(true);
    const int current = effectiveRating(rating);
    // One shared callback serves all six item lambdas, and an empty callback is skipped when an
    // item is chosen.
    auto shared = std::make_shared<RatingCallback>(std::move(onRate));
    for (int value = 0; value <= 5; ++value) {
        QAction* item = submenu->addAction(ratingItemText(value));
        item->setCheckable(true);
        // current is always 0 to 5, so exactly one item starts checked.
        item->setChecked(value == current);
        item->setData(value);
        group->addAction(item);
        // With the item as context, the connection ends when the item is destroyed.
        QObject::connect(item, &QAction::triggered, item, [shared, value] {
            if (*shared) (*shared)(value);
        });
    }
    return submenu;
}

namespace {

void makeSymbolButton(QToolButton* button) {
    button->setAutoRaise(true);
    button->setFixedSize(22, 24);
    button->setIconSize(QSize(16, 16));
    // TabFocus lets Tab reach the button, but a click does not give it focus.
    button->setFocusPolicy(Qt::TabFocus);
    // The style's focus on a flat button is a faint frame, lost on a tinted
    // header; the kit's ring shows on any background.
    new FocusRing(button, button, 6);
}

// A star's hover shows as the preview of its rating; the clear button's as
// the wash of its own colour.
template <class Button> class FlatButton final : public Button {
public:
    using Button::Button;
    // The hover's wash; none while invalid.
    QColor wash;

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionToolButton option;
        this->initStyleOption(&option);
        paintFlatSymbolButton(*this, option, wash);
    }
};

using StarButton = FlatButton<ToggleButton>;
using ClearButton = FlatButton<QToolButton>;

} // namespace

StarRatingControl::StarRatingControl(std::optional<std::int64_t> rating, QString itemName,
                                     std::optional<QColor> foreground, RatingCallback onRate, QWidget* parent)
    : QWidget(parent), rating_(effectiveRating(rating)), itemName_(std::move(itemName)),
      foreground_(std::move(foreground)), onRate_(std::move(onRate)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int value = 1; value <= 5; ++value) {
        // A toggle whose state is the rating given: a click, or the screen
        // reader's press or toggle, rates and leaves the state to the caller.
        auto* button = new StarButton(this);
        makeSymbolButton(button);
        // The filter lets the control see the pointer entering and leaving each star.
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, value] {
            // Clicking the star that is already on reports its value again instead of clearing it.
            if (onRate_) onRate_(value);
        });
        // Star value v is kept at index v - 1, matching star().
        stars_[static_cast<std::size_t>(value - 1)] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    clear_ = new ClearButton(this);
    makeSymbolButton(clear_);
    clear_->setToolTip(QStringLiteral("Clear rating"));
    connect(clear_, &QToolButton::clicked, this, [this] {
        // The clear button reports 0, the unrated value.
        if (onRate_) onRate_(0);
    });
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    refresh();
}

void StarRatingControl::setRating(std::optional<std::int64_t> rating) {
    rating_ = effectiveRating(rating);
    refresh();
}

void StarRatingControl::setItemName(const QString& itemName) {
    itemName_ = itemName;
    refresh();
}

void StarRatingControl::setForeground(std::optional<QColor> foreground) {
    foreground_ = std::move(foreground);
    refresh();
}

void StarRatingControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

bool StarRatingControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        int hovered = 0;
        // Any Leave sets the hover to 0, and an Enter on star 3 sets it to 3. The icons are
        // redrawn only when that value changes.
        for (int value = 1; value <= 5; ++value)
            if (watched == star(value) && event->type() == QEvent::Enter) hovered = value;
        if (hovered != hovered_) {
            hovered_ = hovered;
            refreshStars();
        }
    }
    // The base result lets the star still receive its Enter and Leave events.
    return QWidget::eventFilter(watched, event);
}

void StarRatingControl::refreshStars() {
    // The preview under the pointer stands in for the rating until it leaves.
    const int shown = hovered_ != 0 ? hovered_ : rating_;
    const QColor secondary = secondaryTextColor(palette());
    for (int value = 1; value <= 5; ++value) {
        const bool filled = value <= shown;
        star(value)->setIcon(symbolIcon(filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                        foreground_.value_or(filled ? accentColor() : secondary)));
    }
}

void StarRatingControl::refresh() {
    const QColor secondary = secondaryTextColor(palette());
    updateAccessibleName(*this, QStringLiteral("Rating for ") + itemName_);
    updateAccessibleDescription(*this, rating_ == 0
                                           ? QStringLiteral("No rating")
                                           : QString::number(rating_) + QStringLiteral(" out of 5 stars"));
    refreshStars();
    for (int value = 1; value <= 5; ++value) {
        ToggleButton* button = star(value);
        // Only the rating's star is on; with a rating of 0, none is.
        button->setOn(value == rating_);
        // For an item named Song and value 3 this reads "Rate Song 3 stars".
        const QString help = QStringLiteral("Rate ") + itemName_ + QLatin1Char(' ') + QString::number(value) +
                             (value == 1 ? QStringLiteral(" star") : QStringLiteral(" stars"));
        setPlainToolTip(button, help);
        updateAccessibleName(*button, help);
    }
    clear_->setIcon(symbolIcon(QStringLiteral("xmark.circle"), foreground_.value_or(secondary)));
    // clear_ is created as a ClearButton in the constructor, so the cast reaches its wash.
    static_cast<ClearButton*>(clear_)->wash = foreground_.value_or(secondary);
    // With nothing to clear, the clear button is disabled.
    clear_->setEnabled(rating_ != 0);
    updateAccessibleName(*clear_, QStringLiteral("Clear rating for ") + itemName_);
}

} // namespace sorvalind
