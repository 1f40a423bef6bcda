/*
 * A red, custom-painted push button that asks for confirmation before the app is reset. A click
 * opens a warning box, and only its Discard answer calls the coordinator's reset. The button's
 * enabled state follows the coordinator's resetting and connecting flags through a ModelAdapter.
 * paintEvent draws the whole button, sized by sizeHint from the text plus padding, in place of the
 * style's drawing.
 */
#include "shell/reset_views.h"
#include "shell/qt_text.h"

#include "shell/reset_texts.h"

#include "kit/dialogs.h"
#include "kit/focus_visibility.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "model/app_coordinator.h"

#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace sorvalind {

namespace {

// The destructive red of the button, and its geometry.
const QColor resetRed = QColor::fromRgbF(0.78f, 0.1f, 0.15f);
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 10;
constexpr qreal cornerRadius = 8;
constexpr qreal focusRingWidth = 3;
constexpr qreal pressedOpacity = 0.75;

} // namespace

ResetAppButton::ResetAppButton(std::shared_ptr<AppCoordinator> coordinator, QWidget* parent)
    : QPushButton(parent), coordinator_(std::move(coordinator)), watch_(new ModelAdapter(this)) {
    setText(menuText(toQString(ResetTexts::resetButton)));
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ResetAppButton::confirm);
    watch_->watch(coordinator_->isResetting());
    watch_->watch(coordinator_->isConnecting());
    connect(watch_, &ModelAdapter::modelChanged, this, &ResetAppButton::render);
    render();
}

void ResetAppButton::render() {
    // Disabled while either a reset or a connection is under way.
    setEnabled(!coordinator_->isResetting().value() && !coordinator_->isConnecting().value());
}

void ResetAppButton::confirm() {
    // While a confirmation is held, another click opens no second box.
    if (confirmation_) return;
    const MessageDialog message{
        .icon = QMessageBox::Warning,
        .title = toQString(ResetTexts::confirmTitle),
        .text = toQString(ResetTexts::confirmTitle),
        .informativeText = toQString(ResetTexts::confirmMessage),
        .buttons = QMessageBox::Discard | QMessageBox::Cancel,
        // Deleting everything is never what Return or Escape does.
        .defaultButton = QMessageBox::Cancel,
        .escapeButton = QMessageBox::Cancel,
    };
    confirmation_ =
        openMessage(window(), message, [coordinator = coordinator_](QMessageBox::StandardButton answer) {
            // The reset runs on without the button; its outcome is the coordinator's.
            if (answer == QMessageBox::Discard) coordinator->reset();
        });
    // The box's standard buttons keep their roles (Discard still means reset) but get the app's
    // own labels.
    confirmation_->button(QMessageBox::Discard)->setText(menuText(toQString(ResetTexts::deleteEverything)));
    confirmation_->button(QMessageBox::Cancel)->setText(menuText(toQString(ResetTexts::cancel)));
    // Wide enough that the warning reads as a paragraph, not a column.
    confirmation_->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
}

QPushButton* ResetAppButton::deleteButton() const {
    // Null while no confirmation is held; button() returns a QAbstractButton, hence the cast.
    return confirmation_ ? qobject_cast<QPushButton*>(confirmation_->button(QMessageBox::Discard)) : nullptr;
}

QSize ResetAppButton::sizeHint() const {
    // TextShowMnemonic measures the label as drawn, without the mnemonic marker's width. For
    // example, text 100 by 20 pixels gives a hint of 132 by 40.
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, QPushButton::text());
    return {text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding};
}

void ResetAppButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(pressedOpacity);
    // Set after the pressed opacity, so a disabled button always draws at 0.45, whether or not it
    // is pressed.
    if (!isEnabled()) painter.setOpacity(0.45);

    // The shape is inset by half the ring width (1.5 pixels per side), so a 3-pixel stroke centred
    // on its edge stays inside the widget.
    const qreal inset = focusRingWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(shape, resetRed);
    // The keyboard-focus ring: always laid out, drawn only with focus while
    // rings show.
    if (hasFocus() && focusRingsShown())
        painter.strokePath(shape, QPen(palette().color(QPalette::WindowText), focusRingWidth));

    painter.setPen(Qt::white);
    // Drawn over the whole rect in white, with the mnemonic underlined instead of its marker
    // shown.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, QPushButton::text());
}

} // namespace sorvalind
