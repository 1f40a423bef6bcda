/*
 * Builds a centred column of a 40-point symbol tinted in the secondary text colour, a bold title
 * and a wrapped, secondary-styled description, with equal stretches above and below that keep them
 * vertically centred. The title can be changed later and both texts can be read back; the symbol
 * is fixed at construction.
 */
#include "library_window/empty_state.h"

#include "kit/symbols.h"
#include "kit/text_styles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvalind {

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent)
    : QWidget(parent) {
    // Mouse events go to the widget beneath, so a panel laid over a list never blocks clicks on
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* icon = new QLabel(this);
    // The pixmap is rendered once, at the widget's device pixel ratio at construction.
    icon->setPixmap(symbolPixmap(symbol, QSize(40, 40), secondaryTextColor(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("emptyTitle"));
    // Plain text, so a title containing markup characters shows them literally instead of
    // formatting.
    title_->setTextFormat(Qt::PlainText);
    applyTextStyle(title_, TextStyle::title2, QFont::Bold);
    title_->setAlignment(Qt::AlignCenter);
    description_ = new QLabel(description, this);
    description_->setObjectName(QStringLiteral("emptyDescription"));
    description_->setTextFormat(Qt::PlainText);
    applyTextStyle(description_, TextStyle::callout);
    applySecondaryStyle(description_);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
}

QString EmptyState::title() const {
    return title_->text();
}

void EmptyState::setTitle(const QString& title) {
    title_->setText(title);
}

QString EmptyState::description() const {
    return description_->text();
}

} // namespace sorvalind
