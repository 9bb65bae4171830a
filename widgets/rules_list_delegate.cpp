#include "widgets/rules_list_delegate.h"

#include "controllers/categories/rules_list_model.h"
#include "widgets/tinted_icon.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

using Model = RulesListModel;

constexpr int kPaddingLeft = 14;
constexpr int kPaddingTop = 10;
constexpr int kPaddingRight = 10;
constexpr int kLineHeight = 20;
constexpr int kButton = 30;
constexpr int kPillPadding = 8;

QFont captionFont(const QFont& base) {
    QFont font = sizedFont(base, 12, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

RulesListModel::Kind kindOf(const QModelIndex& index) {
    return RulesListModel::Kind(index.data(Model::KindRole).toInt());
}

// The row without the room kept for the scroll bar.
QRect contentRect(const QRect& row) {
    return row.adjusted(0, 0, -RulesListDelegate::kScrollBarGap, 0);
}

QRect cardRect(const QRect& row) {
    return contentRect(row).adjusted(0, 4, -1, -4);
}

// The empty text's room: a little inset, more below it.
QRect emptyTextRect(const QRect& row) {
    return contentRect(row).adjusted(4, 4, -4, -12);
}

int viewWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

RulesListDelegate::RulesListDelegate(QAbstractItemView* view) : ListRowDelegate(view) {}

bool RulesListDelegate::isFocusable(const QModelIndex& index) const {
    return kindOf(index) == Model::Kind::rule;
}

std::vector<ListRowDelegate::HitArea> RulesListDelegate::hitAreas(const QRect& row,
                                                                  const QModelIndex& index) const {
    const Action action = actionOf(index);
    if (action == Action::none)
        return {};
    return {{int(action), actionRect(row),
             action == Action::remove ? m_texts.deleteTooltip : m_texts.overrideTooltip}};
}

int RulesListDelegate::keyAction(const QModelIndex& index, int key) const {
    const Action action = actionOf(index);
    if (action == Action::remove && key == Qt::Key_Delete)
        return int(action);
    if (action == Action::override && (key == Qt::Key_Return || key == Qt::Key_Space))
        return int(action);
    return -1;
}

QString RulesListDelegate::refusal(const QModelIndex& index, int key) const {
    if (key != Qt::Key_Delete || kindOf(index) != Model::Kind::rule)
        return {};
    switch (actionOf(index)) {
    case Action::override:
        return m_texts.systemDeleteRefused;
    case Action::none: // a default rule the user overrode
        return m_texts.overriddenDeleteRefused;
    case Action::remove:
        break;
    }
    return {};
}

void RulesListDelegate::trigger(const QModelIndex& index, int action, const QPoint&) {
    if (Action(action) == Action::remove)
        emit deleteClicked(index);
    else if (Action(action) == Action::override)
        emit overrideClicked(index);
}

RulesListDelegate::Action RulesListDelegate::actionOf(const QModelIndex& index) {
    if (kindOf(index) != Model::Kind::rule)
        return Action::none;
    if (index.data(Model::OwnRole).toBool())
        return Action::remove;
    return index.data(Model::OverriddenRole).toBool() ? Action::none : Action::override;
}

QRect RulesListDelegate::actionRect(const QRect& row) {
    const QRect card = cardRect(row);
    return QRect(card.right() - kPaddingRight - kButton + 1, card.center().y() - kButton / 2, kButton,
                 kButton);
}

QSize RulesListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = viewWidth(option);
    switch (kindOf(index)) {
    case Model::Kind::rule:
        return QSize(width, kRuleHeight);
    case Model::Kind::caption:
        return QSize(width, kCaptionHeight + (index.data(Model::SecondPartRole).toBool() ? kPartGap : 0));
    case Model::Kind::empty:
        break;
    }
    const QRect room = emptyTextRect(QRect(0, 0, std::max(width, 80), 0));
    const QFontMetrics metrics(option.font);
    const QRect text = metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap,
                                            index.data(Model::TextRole).toString());
    return QSize(width, text.height() + 16);
}

void RulesListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    switch (kindOf(index)) {
    case Model::Kind::rule:
        paintRule(painter, option, index);
        return;
    case Model::Kind::caption: {
        painter->save();
        painter->setFont(captionFont(option.font));
        painter->setPen(m_look.muted);
        const QRect line = contentRect(option.rect).adjusted(0, option.rect.height() - kCaptionHeight, 0, 0);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(Model::TextRole).toString(),
                                                            Qt::ElideRight, line.width()));
        painter->restore();
        return;
    }
    case Model::Kind::empty:
        painter->save();
        painter->setFont(option.font);
        painter->setPen(m_look.muted);
        painter->drawText(emptyTextRect(option.rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Model::TextRole).toString());
        painter->restore();
        return;
    }
}

void RulesListDelegate::paintRule(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const bool overridden = index.data(Model::OverriddenRole).toBool();
    const QColor color = index.data(Model::CategoryColorRole).value<QColor>();
    const Action action = actionOf(index);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (overridden)
        painter->setOpacity(kOverriddenOpacity);
    const QRect card = cardRect(option.rect);
    paintListCard(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), m_look, false);
    paintFocusRing(painter, option, card, m_look.accent, m_look.radius);

    // The priority badge at the top left.
    const int top = card.top() + kPaddingTop;
    int x = card.left() + kPaddingLeft;
    painter->setFont(sizedFont(option.font, 11, 700));
    const QString badge = index.data(Model::PriorityBadgeRole).toString();
    const int badgeWidth = painter->fontMetrics().horizontalAdvance(badge) + 2 * kPillPadding;
    paintPill(painter, QRect(x, top, badgeWidth, kLineHeight), badge, m_look.accent, 0.12, 6);
    x += badgeWidth + 12;
    const int left = x;
    const int right =
        action == Action::none ? card.right() - kPaddingRight : actionRect(option.rect).left() - 8;

    // The category: its dot and name in its colour; struck through and badged when overridden.
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(QRectF(x, top + 6, 8, 8));
    x += 16;
    const QFont pillFont = sizedFont(option.font, 11, 700);
    const int overriddenWidth =
        overridden ? QFontMetrics(pillFont).horizontalAdvance(m_texts.overridden) + 2 * kPillPadding + 8 : 0;
    QFont nameFont = sizedFont(option.font, 14, 600);
    nameFont.setStrikeOut(overridden);
    painter->setFont(nameFont);
    const QString name = painter->fontMetrics().elidedText(
        index.data(Model::TextRole).toString(), Qt::ElideRight, std::max(0, right - x - overriddenWidth));
    const int nameWidth = painter->fontMetrics().horizontalAdvance(name);
    painter->setPen(color);
    painter->drawText(QRect(x, top, nameWidth + 1, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->setFont(pillFont);
    if (overridden)
        paintPill(painter, QRect(x + nameWidth + 8, top, overriddenWidth - 8, kLineHeight),
                  m_texts.overridden, m_look.muted, 0.12, 6);

    // The criteria chips below; one that does not fit is cut short, the rest are left out.
    x = left;
    const int chipsTop = top + kLineHeight + 6;
    const QFontMetrics chipMetrics = painter->fontMetrics();
    for (const QString& criterion : index.data(Model::CriteriaRole).toStringList()) {
        const int room = right - x - 2 * kPillPadding;
        if (room < chipMetrics.horizontalAdvance(QStringLiteral("…")) * 3)
            break;
        const QString shown = chipMetrics.elidedText(criterion, Qt::ElideRight, room);
        const int width = chipMetrics.horizontalAdvance(shown) + 2 * kPillPadding;
        paintPill(painter, QRect(x, chipsTop, width, kLineHeight), shown, m_look.muted, 0.10, 6);
        x += width + 6;
        if (shown != criterion)
            break;
    }

    if (action != Action::none) {
        const QRect button = actionRect(option.rect);
        const bool remove = action == Action::remove;
        painter->drawPixmap(button.center() - QPoint(9, 9),
                            tintedIcon(remove ? QStringLiteral("delete") : QStringLiteral("edit"), 18,
                                       remove ? m_look.danger : m_look.accent, dpr));
    }
    painter->restore();
}
