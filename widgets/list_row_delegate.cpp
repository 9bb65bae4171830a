#include "widgets/list_row_delegate.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

ListRowDelegate::ListRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
    // The view's model is set before its delegate.
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ListRowDelegate::settleCurrent);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ListRowDelegate::settleCurrent);
        connect(model, &QAbstractItemModel::modelReset, this, &ListRowDelegate::settleCurrent);
    }
}

bool ListRowDelegate::isFocusable(const QModelIndex& index) const {
    return index.isValid();
}

QModelIndex ListRowDelegate::focusableFrom(int row, int step) const {
    const QAbstractItemModel* model = m_view->model();
    if (!model)
        return {};
    const int count = model->rowCount(m_view->rootIndex());
    for (const int direction : {step, -step})
        for (int r = std::clamp(row, 0, count - 1); r >= 0 && r < count; r += direction)
            if (const QModelIndex index = model->index(r, 0, m_view->rootIndex()); isFocusable(index))
                return index;
    return {};
}

void ListRowDelegate::moveTo(const QModelIndex& index) {
    if (!index.isValid())
        return;
    m_view->setCurrentIndex(index);
    // The first stop shows what lies above it too (the first part's caption).
    if (index == focusableFrom(0, 1))
        m_view->scrollToTop();
    else
        m_view->scrollTo(index);
}

void ListRowDelegate::tellRowFocusLeft() {
    // A screen reader is told that the current row no longer has the focus (the list tells when a row
    // takes it, not when it leaves).
    if (!QAccessible::isActive() || !m_view->currentIndex().isValid())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* row = table ? table->cellAt(m_view->currentIndex().row(), 0) : nullptr;
    if (!row)
        return;
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent left(row, changed);
    QAccessible::updateAccessibility(&left);
}

void ListRowDelegate::settleCurrent() {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) {
        // The rows were all replaced: a list the keyboard is in starts again at its first stop.
        if (m_view->hasFocus())
            m_view->setCurrentIndex(focusableFrom(0, 1));
        return;
    }
    if (!isFocusable(current)) {
        // A row removed under it leaves the current row on its neighbour above, maybe a caption.
        m_view->setCurrentIndex(focusableFrom(current.row(), 1));
    }
    // The row the keyboard acts on next is one the user can see.
    if (m_view->hasFocus() && m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
}

bool ListRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::KeyPress)
            return keyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn && !isFocusable(m_view->currentIndex()))
            // Before the view takes its first row: where the keyboard can stop.
            m_view->setCurrentIndex(focusableFrom(0, 1));
        if (event->type() == QEvent::FocusOut)
            tellRowFocusLeft();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool ListRowDelegate::keyPress(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QModelIndex current = m_view->currentIndex();
    const int row = isFocusable(current) ? current.row() : -1;
    const int page = std::max(1, m_view->viewport()->height());
    // The row a page away from the current one: the one under the point a viewport's height off.
    const auto pageFrom = [&](int sign) {
        const QRect rect = m_view->visualRect(current);
        const QModelIndex at = m_view->indexAt(QPoint(rect.center().x(), rect.center().y() + sign * page));
        const int count = m_view->model()->rowCount(m_view->rootIndex());
        return at.isValid() ? at.row() : (sign > 0 ? count - 1 : 0);
    };
    switch (event->key()) {
    case Qt::Key_Up:
        moveTo(row < 0 ? focusableFrom(0, 1) : focusableFrom(row - 1, -1));
        return true;
    case Qt::Key_Down:
        moveTo(row < 0 ? focusableFrom(0, 1) : focusableFrom(row + 1, 1));
        return true;
    case Qt::Key_PageUp:
        moveTo(row < 0 ? focusableFrom(0, 1) : focusableFrom(pageFrom(-1), -1));
        return true;
    case Qt::Key_PageDown:
        moveTo(row < 0 ? focusableFrom(0, 1) : focusableFrom(pageFrom(1), 1));
        return true;
    case Qt::Key_Home:
        moveTo(focusableFrom(0, 1));
        return true;
    case Qt::Key_End:
        moveTo(focusableFrom(m_view->model()->rowCount(m_view->rootIndex()) - 1, -1));
        return true;
    case Qt::Key_Delete:
        // A held Delete repeats: only its first press removes a row, never the rows after it.
        if (event->isAutoRepeat())
            return true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        break;
    default:
        return false;
    }
    if (row < 0)
        return true;
    const int key = event->key() == Qt::Key_Enter ? Qt::Key_Return : event->key();
    const int action = keyAction(current, key);
    if (action < 0)
        return true;
    m_view->scrollTo(current);
    const QRect rect = m_view->visualRect(current);
    QPoint below = rect.bottomLeft();
    for (const HitArea& area : hitAreas(rect, current))
        if (area.action == action)
            below = area.rect.bottomLeft() + QPoint(0, 2);
    trigger(current, action, m_view->viewport()->mapToGlobal(below));
    return true;
}

bool ListRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    for (const HitArea& area : hitAreas(option.rect, index)) {
        if (!area.rect.contains(mouse->position().toPoint()))
            continue;
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const QPoint below = area.rect.bottomLeft() + QPoint(0, 2);
        trigger(index, area.action, view ? view->viewport()->mapToGlobal(below) : below);
        return true;
    }
    return false;
}

bool ListRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    for (const HitArea& area : hitAreas(option.rect, index)) {
        if (area.rect.contains(event->pos()) && !area.toolTip.isEmpty()) {
            QToolTip::showText(event->globalPos(), area.toolTip, view);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

void ListRowDelegate::paintFocusRing(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QRectF& card, const QColor& color, double radius) {
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(1.0);
    painter->setPen(QPen(color, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), radius, radius);
    painter->restore();
}
