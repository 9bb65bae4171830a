#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The small line icons of the screens, drawn in code so they look the
// same on every machine (no icon font or theme needed).
class ScreenIcon {
  public:
    enum class Kind {
        timer,
        globe,
        envelope,
        padlock,
        google, // the brand's four-colour "G"; ignores the colour
        codeBrackets,
        palette,
        dashboard,
        notePen,
        bubbleChart,
        laptop,
        backup,
        cloudCheck,
        check,
        checkCircleFilled, // a filled disc in the colour with a white tick
        warning,
        refresh,
        shield,
        accessibility,
        insights,
        clock,
        sparkle,
        star,
        history,    // a clock with an arrow round it
        swapArrows, // two opposite arrows
        group,      // two people
        bolt,
        lightbulb,
        arrowBack,
        arrowForward,
        circleOutline,
        schedule, // a clock face whose hands show three o'clock
    };

    // Draws the icon into `rect` (kept square, centred).
    static void paint(QPainter& painter, const QRectF& rect, Kind kind, const QColor& color);
    // The icon as a pixmap of `size` logical pixels at the given pixel ratio.
    static QPixmap pixmap(Kind kind, const QColor& color, int size, qreal devicePixelRatio = 1.0);
};
