/*
 * Turns the theme into a plain set of colours and measures, and paints cards and pills straight
 * onto the caller's painter, whose pen and brush stay changed afterwards.
 */
#include "widgets/list_card_look.h"

#include <QPainter>

#include <algorithm>

// The border width is at least 1: a theme width of 0 or 0.5 becomes 1, while 2 stays 2.
ListCardLook ListCardLook::of(const AppTheme& theme) {
    const ColorScheme& c = theme.colors;
    return {.card = theme.cardColor,
            .border = theme.dividerColor,
            .text = theme.textColor,
            .muted = c.onSurfaceVariant,
            .accent = c.primary,
            .danger = c.error,
            .radius = theme.tokens.card.radius,
            .borderWidth = std::max(1.0, theme.tokens.card.borderWidth)};
}

QFont sizedFont(QFont font, int pixels, int weight) {
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintListCard(QPainter* painter, const QRectF& card, const ListCardLook& look, bool hovered) {
    painter->setPen(QPen(hovered ? look.accent : look.border, look.borderWidth));
    painter->setBrush(look.card);
    painter->drawRoundedRect(card, look.radius, look.radius);
}

void paintPill(QPainter* painter, const QRect& at, const QString& text, const QColor& color, double fillAlpha,
               double radius) {
    QColor fill = color;
    // Fades the background alone: the text below is painted with `color` as it was passed.
    fill.setAlphaF(float(fillAlpha));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(at), radius, radius);
    painter->setPen(color);
    painter->drawText(at, Qt::AlignCenter, text);
}
