#pragma once

#include "services/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// How the card rows of the categories screen's lists are painted (apps, websites, rules): the colours
// and corners of the theme's cards, drawn by a delegate instead of a styled widget per row.
struct ListCardLook {
    QColor card, border, text, muted, accent, danger;
    double radius = 8;
    double borderWidth = 1;

    static ListCardLook of(const AppTheme& theme);
};

// `font` at `pixels` pixels and `weight`: the sizes the cards' texts are painted in.
QFont sizedFont(QFont font, int pixels, int weight);

// The card of one row: filled, with a border in the accent colour while hovered.
void paintListCard(QPainter* painter, const QRectF& card, const ListCardLook& look, bool hovered);

// A small rounded label (a badge, a criterion chip): `color` text on the same colour at `fillAlpha`.
// Uses the painter's font.
void paintPill(QPainter* painter, const QRect& at, const QString& text, const QColor& color, double fillAlpha,
               double radius);
