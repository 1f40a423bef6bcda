/*
 * Builds the favourite menu item and the heart button from a state the caller passes in; neither
 * changes that state, both only run the caller's action. The button's constructor sizes its icon
 * from the body font and then calls refresh, which sets the icon, tooltip, accessible name and
 * description and toggle state from isFavorite_ and itemName_. setFavorite and a palette change
 * call refresh again, so the heart follows the caller's state and the palette's colour.
 */
#include "kit/favorite_controls.h"

#include "kit/flat_symbol_button.h"
#include "kit/focus_ring.h"
#include "kit/plain_text.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include <QAction>
#include <QEvent>
#include <QFontInfo>
#include <QMenu>
#include <QPalette>
#include <QStyleOptionToolButton>

namespace sorvalind {

QAction* addFavoriteMenuAction(QMenu& menu, bool isFavorite, std::function<void()> action) {
    QAction* item = menu.addAction(
        symbolIcon(isFavorite ? QStringLiteral("heart.slash") : QStringLiteral("heart"),
                   menu.palette().color(QPalette::Text)),
        isFavorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    // The action lives in the lambda and goes with the item; an empty function makes choosing the
    // item do nothing.
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] {
        if (action) action();
    });
    return item;
}

QString favoriteButtonTitle(bool isFavorite, const QString& itemName) {
    return isFavorite ? QStringLiteral("Remove ") + itemName + QStringLiteral(" from Favorites")
                      : QStringLiteral("Add ") + itemName + QStringLiteral(" to Favorites");
}

FavoriteButton::FavoriteButton(bool isFavorite, QString itemName, std::function<void()> action,
                               QWidget* parent)
    : ToggleButton(parent), isFavorite_(isFavorite), itemName_(std::move(itemName)),
      action_(std::move(action)) {
    setAutoRaise(true);
    setFixedSize(32, 32);
    setFocusPolicy(Qt::TabFocus);
    // The style's focus on a flat button is a faint frame, lost on a tinted
    // header; the kit's ring shows on any background.
    if (parent) new FocusRing(this, this, 8);
    // The body text's size at semibold: the heart reads as large as the text.
    QFont font = textFont(TextStyle::body);
    font.setWeight(QFont::DemiBold);
    // Two pixels over the font's height: a 13-pixel body font gives a 15 by 15 heart.
    const int side = QFontInfo(font).pixelSize() + 2;
    setIconSize(QSize(side, side));
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_) action_();
    });
    refresh();
}

void FavoriteButton::setFavorite(bool isFavorite, const QString& itemName) {
    isFavorite_ = isFavorite;
    itemName_ = itemName;
    refresh();
}

void FavoriteButton::changeEvent(QEvent* event) {
    ToggleButton::changeEvent(event);
    // After the base handler, so refresh reads the new palette's ButtonText for the heart.
    if (event->type() == QEvent::PaletteChange) refresh();
}

void FavoriteButton::paintEvent(QPaintEvent*) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The hover wash takes the heart's own colour.
    paintFlatSymbolButton(*this, option, palette().color(QPalette::ButtonText));
}

void FavoriteButton::refresh() {
    setIcon(symbolIcon(isFavorite_ ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                       palette().color(QPalette::ButtonText)));
    const QString title = favoriteButtonTitle(isFavorite_, itemName_);
    setPlainToolTip(this, title);
    setAccessibleName(title);
    setAccessibleDescription(isFavorite_ ? QStringLiteral("Favorite") : QStringLiteral("Not favorite"));
    // Keeps the toggle state a reader hears in step with isFavorite_.
    setOn(isFavorite_);
}

} // namespace sorvalind
