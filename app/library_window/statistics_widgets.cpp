/*
 * Paints and arranges the statistics page's own widgets. RoundedPanel fills a rounded rectangle
 * with either a fixed diagonal gradient or a faint tint of the text colour. StatisticsRowButton
 * takes all its size hints from its layout, and draws an accent wash on hover, press or focus,
 * plus a ring when focus rings are shown. StatisticsRankingGrid places its cards in as many
 * columns as statisticsRankingColumns allows for its width. It rebuilds the layout only when a
 * resize changes that count, re-adding every card in row-major order with equal stretch on the
 * columns in use.
 */
#include "library_window/statistics_widgets.h"

#include "kit/focus_visibility.h"
#include "kit/text_styles.h"
#include "library_window/statistics_presenter.h"

#include <QGridLayout>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace sorvalind {

namespace {

// The faintest text style: the text colour, mostly transparent.
QColor quaternary(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    // setAlphaF replaces the colour's own alpha rather than scaling it, so an opacity of 0.5 gives
    // an alpha of 0.15.
    color.setAlphaF(0.3 * opacity);
    return color;
}

} // namespace

RoundedPanel::RoundedPanel(Fill fill, qreal radius, qreal opacity, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius), opacity_(opacity) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF area = rect();
    // The gradient runs from the top-left corner to the bottom-right one; every other fill is the
    // faint text colour at opacity_.
    if (fill_ == Fill::heroGradient) {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.24f, 0.16f, 0.54f));
        gradient.setColorAt(1, QColor::fromRgbF(0.08f, 0.30f, 0.38f));
        painter.setBrush(gradient);
    } else {
        painter.setBrush(quaternary(palette(), opacity_));
    }
    painter.drawRoundedRect(area, radius_, radius_);
}

StatisticsRowButton::StatisticsRowButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A button keeps its preferred width by default; a row gives way to a
    // narrow card and elides its texts.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Without a layout these hints are an invalid QSize, and heightForWidth returns -1, meaning no
// height-for-width.
QSize StatisticsRowButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

QSize StatisticsRowButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

bool StatisticsRowButton::hasHeightForWidth() const {
    return layout() && layout()->hasHeightForWidth();
}

int StatisticsRowButton::heightForWidth(int width) const {
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void StatisticsRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset matches half of the focus ring's 3-pixel pen, which is centred on the path, so
    // the ring stays inside the widget.
    const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool focused = hasFocus();
    // The wash appears for hover, press or focus alike; the ring below is drawn only when focused
    // and focus rings are shown.
    if (focused || hovered_ || isDown()) {
        QColor fill = accentColor();
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 10, 10);
    }
    if (focused && focusRingsShown()) {
        painter.setPen(QPen(accentColor(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area, 10, 10);
    }
}

// hovered_ is kept by hand because paintEvent reads it; update() repaints with or without the
// wash.
void StatisticsRowButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StatisticsRowButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

StatisticsRankingGrid::StatisticsRankingGrid(std::vector<QWidget*> cards, int minimumWidth, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)), minimum_(minimumWidth), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(24);
    // The width decides the columns, so the columns must not decide the
    // narrowest width.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    // Reparenting here makes every card a child before arrange places any of them.
    for (QWidget* card : cards_)
        card->setParent(this);
    // The grid starts with one column; the first resize picks the real count.
    arrange(1);
}

// The narrowest the grid asks for is one column: the widest card's minimum width, with no height
// demand.
QSize StatisticsRankingGrid::minimumSizeHint() const {
    int width = 0;
    for (const QWidget* card : cards_)
        width = std::max(width, card->minimumSizeHint().width());
    return {width, 0};
}

void StatisticsRankingGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes that keep the same count only widen or narrow the stretched columns; only a change
    // in the count rebuilds the grid.
    const int columns = statisticsRankingColumns(event->size().width(), minimum_);
    if (columns != columns_) arrange(columns);
}

void StatisticsRankingGrid::arrange(int columns) {
    columns_ = columns;
    for (QWidget* card : cards_)
        grid_->removeWidget(card);
    // Every column the layout has had is reset to zero stretch, so columns beyond the new count
    // keep no stretch from a wider arrangement.
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, 0);
    // Cards go in row-major order: with 5 cards in 2 columns, card index 4 lands in row 2, column
    // 0.
    for (std::size_t i = 0; i < cards_.size(); ++i)
        grid_->addWidget(cards_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                         Qt::AlignTop);
    for (int column = 0; column < columns; ++column)
        grid_->setColumnStretch(column, 1);
}

} // namespace sorvalind
