#pragma once
// The player bar's place at the foot of the detail column, 16 points in from
// the left and right, 12 below what is above it and 16 above the window's
// edge. The bar enters and leaves with a transition eased out over a quarter
// second: a fade combined with a slide from the bottom edge, or a fade alone
// while motion is reduced. The slot takes its height as soon as the bar is
// to show (the pages' bottom inset) and gives it back once the bar has left.
//
// GUI thread only.

#include <QAbstractAnimation>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <chrono>

class QEasingCurve;
class QGraphicsOpacityEffect;

namespace sorvalind {

class PlayerSlot final : public QWidget {
    Q_OBJECT
    // How far the bar has slid toward the bottom edge: 0 in place, 1 out of sight.
    Q_PROPERTY(qreal slide READ slide WRITE setSlide)

public:
    static constexpr std::chrono::milliseconds transitionDuration{250};
    static constexpr QMargins barMargins{16, 12, 16, 16};

    explicit PlayerSlot(QWidget* parent = nullptr);

    // The bar, which the slot takes as its child.
    void setBar(QWidget* bar);
    QWidget* bar() const noexcept { return bar_; }

    // Brings the bar in or takes it out, with the transition when `animated`.
    void setShown(bool shown, bool animated = true);
    bool isShown() const noexcept { return shown_; }
    void setReduceMotion(bool reduce) noexcept { reduceMotion_ = reduce; }

    // The transition under way, or none.
    QAbstractAnimation* transition() const { return transition_; }
    // The bar's opacity now (1 when no fade is applied).
    qreal barOpacity() const;
    qreal slide() const noexcept { return slide_; }
    void setSlide(qreal slide);

    // The curve of every transition: eased out.
    static QEasingCurve easing();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void finish();
    QGraphicsOpacityEffect* fade();

    QWidget* bar_ = nullptr;
    QPointer<QAbstractAnimation> transition_;
    bool shown_ = false;
    bool reduceMotion_ = false;
    qreal slide_ = 0;
};

} // namespace sorvalind
