#pragma once
// Pictures of views for a person to look at: <build>/screenshots/<folder>/
// <name>.png, drawn with QWidget::grab(). GUI thread only.

#include <QString>

class QColor;
class QImage;
class QWidget;

namespace sorvalind::test {

// Shows `widget` if it is not visible yet, lays it out, waits until its
// window's animations have ended and saves the picture; returns the file
// written (empty when saving failed).
QString saveScreenshot(QWidget& widget, const QString& folder, const QString& name);

// How many pixels of `after` differ plainly from `before` (by more than 60
// in a colour channel): a focus ring in the accent does, a faint tint does
// not. Pictures of different sizes differ in every pixel.
int plainlyChangedPixels(const QImage& before, const QImage& after);

// The contrast ratio of two colours by their relative luminance, from 1
// (alike) to 21 (black and white).
double contrastRatio(const QColor& one, const QColor& other);

// How many pixels of `after` stand out from the same pixel of `before` by a
// contrast of at least `ratio`: a ring a user sees on that background does,
// a faint frame does not. Pictures of different sizes: none.
int pixelsStandingOut(const QImage& before, const QImage& after, double ratio = 3.0);

} // namespace sorvalind::test
