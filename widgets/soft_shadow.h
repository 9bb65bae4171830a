#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

#include <deque>
#include <tuple>

// The shadow of a rounded card, drawn once into an image instead of blurred on every paint: a
// rounded rectangle of `color`, grown by `spread` and blurred by `blur` (three box blurs, close to a
// Gaussian). The card's rectangle sits at (margin(blur, spread), margin(blur, spread)) in the image.
QImage softShadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color,
                  double dpr = 1.0);
class QPainter;

// The same image blurred whole, whatever the card's size (what `softShadow` gives, drawn the slow way).
QImage softShadowWhole(QSize card, double cornerRadius, int spread, double blur, const QColor& color,
                       double dpr = 1.0);
int softShadowMargin(double blur, int spread);
// How many shadows `softShadow` has drawn in this process.
int softShadowsDrawn();
// How many pixels the shadows drawn in this process have blurred.
qint64 softShadowPixelsBlurred();

// The shadows drawn so far, shared by the cards of the window's thread: a card of the same size, look and
// pixel ratio as an earlier one takes its image, so a shadow is blurred once rather than at every paint.
// The latest 64 are kept.
class SoftShadowCache {
  public:
    static SoftShadowCache& shared();

    QImage shadow(QSize card, double cornerRadius, int spread, double blur, const QColor& color, double dpr);
    // Paints what `shadow` gives with its top left at `topLeft`, taken from the blurred core alone, its
    // middle lines stretched along the card's sides: cards of any size share one core, so a page of cards
    // blurs one shadow and never copies one as large as a card.
    void paint(QPainter& painter, QPointF topLeft, QSize card, double cornerRadius, int spread, double blur,
               const QColor& color, double dpr);

  private:
    static constexpr std::size_t kKept = 64;
    using Key = std::tuple<int, int, double, int, double, QRgb, double>;
    std::deque<std::pair<Key, QImage>> m_kept; // the latest last
};
