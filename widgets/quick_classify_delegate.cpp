/*
 * Paints the cards of a list and defines the two actions on them, opening the drop-down and
 * resetting. The static rectangle helpers are the shared geometry: paint() draws with the same
 * rectangles that hitAreas() reports, so a part moved in only one of them would no longer answer
 * where it is seen. The row's overridden flag, read from the model on each call, decides whether
 * the reset button exists and how far left the drop-down sits. trigger() turns the action numbers
 * used by hitAreas() and keyAction() into signals; the model is only read here.
 */
#include "widgets/quick_classify_delegate.h"

#include "controllers/categories/quick_classify_model.h"
#include "widgets/tinted_icon.h"

#include <QAbstractItemView>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pixels within a card. A card is 72 high (kRowHeight 80 less kCardGap 8), so the 40 pixel avatar
// has 16 above and below it, the same as the padding at its left.
constexpr int kPadding = 16;
constexpr int kAvatar = 40;
constexpr int kResetSize = 32;
constexpr int kDropDownHeight = 36;

} // namespace

QuickClassifyDelegate::QuickClassifyDelegate(bool websites, QAbstractItemView* view)
    : ListRowDelegate(view), m_websites(websites) {}

std::vector<ListRowDelegate::HitArea> QuickClassifyDelegate::hitAreas(const QRect& row,
                                                                      const QModelIndex& index) const {
    const bool overridden = index.data(QuickClassifyModel::OverriddenRole).toBool();
    std::vector<HitArea> areas{{dropDown, dropDownRect(row, overridden), QString()}};
    // Without an override paint() draws no reset button and the drop-down takes its place, so the
    // area must be absent too.
    if (overridden)
        areas.push_back({reset, resetRect(row), m_texts.resetTooltip});
    return areas;
}

int QuickClassifyDelegate::keyAction(const QModelIndex& index, int key) const {
    if (key == Qt::Key_Return || key == Qt::Key_Space)
        return dropDown;
    if (key == Qt::Key_Delete && index.data(QuickClassifyModel::OverriddenRole).toBool())
        return reset;
    // -1 is outside the Action values, which start at 0: the key does nothing on this card.
    return -1;
}

// The counterpart of the Delete case in keyAction(): exactly when Delete gives no action there,
// the reason is given here. The two conditions have to change together.
QString QuickClassifyDelegate::refusal(const QModelIndex& index, int key) const {
    return key == Qt::Key_Delete && !index.data(QuickClassifyModel::OverriddenRole).toBool()
               ? m_texts.deleteRefused
               : QString();
}

void QuickClassifyDelegate::trigger(const QModelIndex& index, int action, const QPoint& below) {
    if (action == reset)
        emit resetClicked(index);
    else
        emit dropDownClicked(index, below);
}

// Half the gap goes above the card and half below, so neighbouring cards stand 8 apart. A row at
// (0, 0) of 600 x 80 gives a card at (0, 4) of 599 x 72.
QRect QuickClassifyDelegate::cardRect(const QRect& row) {
    return row.adjusted(0, kCardGap / 2, -1, -kCardGap / 2);
}

// For the 600 x 80 row: QRect::right() is the last pixel inside, 598, so the left edge is 598 - 16
// - 32 + 4 = 554 and the top is 39 - 16 = 23. The button reaches 4 pixels into the padding, as its
// icon is smaller than the area that takes the click.
QRect QuickClassifyDelegate::resetRect(const QRect& row) {
    const QRect card = cardRect(row);
    return QRect(card.right() - kPadding - kResetSize + 4, card.center().y() - kResetSize / 2, kResetSize,
                 kResetSize);
}

// Laid out from the right edge. In the 600 pixel row an overridden card has its drop-down at x =
// 554 - 6 - 200 = 348, any other at 598 - 16 - 200 = 382. Callers must pass the row's real flag or
// the area is 34 pixels off.
QRect QuickClassifyDelegate::dropDownRect(const QRect& row, bool overridden) {
    const QRect card = cardRect(row);
    const int right = overridden ? resetRect(row).left() - 6 : card.right() - kPadding;
    return QRect(right - kDropDownWidth, card.center().y() - kDropDownHeight / 2, kDropDownWidth,
                 kDropDownHeight);
}

QSize QuickClassifyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

void QuickClassifyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    using M = QuickClassifyModel;
    const bool overridden = index.data(M::OverriddenRole).toBool();
    const bool hasCategory = index.data(M::HasCategoryRole).toBool();
    const QColor color = index.data(M::CategoryColorRole).value<QColor>();
    // Icons are rendered for the device being painted on, which need not be the screen the view is
    // on.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // The view uses one painter for its rows; pen, brush, font and render hint set below must not
    // leak into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    paintListCard(painter, card, m_look, option.state & QStyle::State_MouseOver);
    paintFocusRing(painter, option, card, m_look.accent, m_look.radius);

    // The avatar: the category's colour as a soft diagonal gradient, the first letter in white.
    const QRectF avatar(card.left() + kPadding, card.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    QLinearGradient gradient(avatar.topLeft(), avatar.bottomRight());
    gradient.setColorAt(0, color.lighter(115));
    gradient.setColorAt(1, color.darker(125));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(avatar, 10, 10);
    painter->setPen(Qt::white);
    painter->setFont(sizedFont(option.font, 17, 700));
    painter->drawText(avatar, Qt::AlignCenter, index.data(M::AvatarLetterRole).toString());

    // The name, on one line, with a globe in the category's colour on the websites tab.
    const QRect dropDown = dropDownRect(option.rect, overridden);
    // The text column lies between the avatar and the drop-down. In the 600 pixel row it starts at
    // 56 + 14 = 70 and ends at 336 with an override, at 370 without.
    int x = int(avatar.right()) + 14;
    const int textRight = dropDown.left() - 12;
    const int nameTop = int(card.center().y()) - 21;
    if (m_websites) {
        painter->drawPixmap(x, nameTop + 3, tintedIcon(QStringLiteral("globe"), 14, color, dpr));
        x += 20;
    }
    painter->setPen(m_look.text);
    // Measured with the painter's own metrics: a screenshot or a high-density screen lays text out
    // for its device.
    painter->setFont(sizedFont(option.font, 15, 600));
    // In a narrow row textRight - x can fall below zero; the width given for eliding is held at 0.
    const QString name = painter->fontMetrics().elidedText(index.data(M::NameRole).toString(), Qt::ElideRight,
                                                           std::max(0, textRight - x));
    painter->drawText(QRect(x, nameTop, textRight - x, 20), Qt::AlignLeft | Qt::AlignVCenter, name);

    // Below: the category (dot and name in its colour) and the badge.
    x = int(avatar.right()) + 14;
    const int lineTop = nameTop + 24;
    painter->setFont(sizedFont(option.font, 12, 600));
    const QFontMetrics small = painter->fontMetrics();
    if (hasCategory) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRectF(x, lineTop + 5, 8, 8));
        x += 14;
        const QString category = index.data(M::CategoryNameRole).toString();
        // The category name gives way first: 120 pixels are kept back for the gap of 10 and the
        // badge. With an override in the 600 pixel row x is 84 here, so the name gets at most 336
        // - 84 - 120 = 132 pixels.
        const int width = std::min(small.horizontalAdvance(category) + 1, std::max(0, textRight - x - 120));
        // Text is drawn with the pen, and the dot above has just switched it off.
        painter->setPen(color);
        painter->drawText(QRect(x, lineTop, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          small.elidedText(category, Qt::ElideRight, width));
        x += width + 10;
    }
    const QString badge = overridden ? m_texts.customOverride : m_texts.systemDefault;
    painter->setFont(sizedFont(option.font, 11, 600));
    // Measured after the badge's own font is set; the 14 extra pixels are the pill's room beside
    // the text.
    const int badgeWidth = painter->fontMetrics().horizontalAdvance(badge) + 14;
    paintPill(painter, QRect(x, lineTop, badgeWidth, 18), badge, overridden ? m_look.accent : m_look.muted,
              overridden ? 0.14 : 0.10, 9);

    // The drop-down: the mapped category or the hint, and a chevron; no underline.
    const QRectF box = QRectF(dropDown).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(m_look.border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box, 8, 8);
    const int mapped = index.data(M::MappedCategoryRole).toInt();
    int textLeft = dropDown.left() + 12;
    QString shown = m_texts.mapTo;
    QColor shownColor = m_look.muted;
    // Any number from 0 up counts as mapped. A role without data would also read as 0 through
    // toInt(), so an unmapped row needs an explicit negative value from the model.
    if (mapped >= 0) {
        shown = index.data(M::CategoryNameRole).toString();
        shownColor = m_look.text;
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRectF(textLeft, dropDown.center().y() - 3.5, 8, 8));
        textLeft += 16;
    }
    painter->setFont(sizedFont(option.font, 13, 500));
    painter->setPen(shownColor);
    // The 30 pixels at the right are kept for the chevron: its tip is 16 from the edge and its
    // arms reach 5 to either side, which leaves 9 between text and chevron.
    const QRect textRect(textLeft, dropDown.top(), dropDown.right() - 30 - textLeft, dropDown.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(shown, Qt::ElideRight, textRect.width()));
    QPainterPath chevron;
    const QPointF tip(dropDown.right() - 16, dropDown.center().y() + 3);
    chevron.moveTo(tip + QPointF(-5, -5));
    chevron.lineTo(tip);
    chevron.lineTo(tip + QPointF(5, -5));
    painter->setPen(QPen(m_look.muted, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush); // a stroke, not the dot's fill
    painter->drawPath(chevron);

    if (overridden) {
        const QRect reset = resetRect(option.rect);
        // Half of the 18 pixel icon is taken off the centre, so the icon sits in the middle of the
        // 32 pixel click area.
        painter->drawPixmap(reset.center() - QPoint(9, 9),
                            tintedIcon(QStringLiteral("restart"), 18, m_look.muted, dpr));
    }
    painter->restore();
}
