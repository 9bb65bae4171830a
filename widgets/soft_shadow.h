#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// The shadow of a rounded card, drawn once into an image instead of blurred on every paint: a
// rounded rectangle of `color`, grown by `spread` and blurred by `blur` (three box blurs, close to a
// Gaussian). The card's rectangle sits at (margin(blur, spread), margin(blur, spread)) in the image.
QImage softShadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color,
                  double dpr = 1.0);
int softShadowMargin(double blur, int spread);
