#include "widgets/list_row_delegate.h"

#include "widgets/announcement.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <utility>

namespace {

constexpr const char* kRowList = "quarnRowList";

ListRowDelegate* delegateOf(const QAbstractItemView* view) {
    return view ? qobject_cast<ListRowDelegate*>(view->itemDelegate()) : nullptr;
}

// One row of a list served by a ListRowDelegate, as assistive technology reads it: a list item named by
// its text, shown only while the list shows it, with the actions its keys run.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    RowAccessible(QAbstractItemView* view, int row) : m_view(view), m_row(row) {}

    QModelIndex index() const {
        if (!m_view || !m_view->model())
            return {};
        return m_view->model()->index(m_row, 0, m_view->rootIndex());
    }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const QModelIndex i = index();
        if (!i.isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = i.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? i.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return i.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const QModelIndex i = index();
        if (!i.isValid() || !m_view->isVisible())
            return {};
        const QRect onViewport = m_view->visualRect(i);
        return QRect(m_view->viewport()->mapToGlobal(onViewport.topLeft()), onViewport.size());
    }

    QAccessible::Role role() const override {
        ListRowDelegate* delegate = delegateOf(m_view);
        return delegate && !delegate->isRowFocusable(index()) ? QAccessible::StaticText : QAccessible::ListItem;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const QModelIndex i = index();
        if (!i.isValid())
            return s;
        // A list that is not shown (its section is hidden) shows none of its rows.
        if (!m_view->isVisible()) {
            s.invisible = true;
            s.offscreen = true;
            return s;
        }
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(i)))
            s.offscreen = true;
        if (ListRowDelegate* delegate = delegateOf(m_view); delegate && delegate->isRowFocusable(i)) {
            s.focusable = true;
            s.focused = m_view->hasFocus() && m_view->currentIndex() == i;
            s.active = s.focused;
        }
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            s.selectable = true;
            s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(i);
        }
        if (!m_view->isEnabled())
            s.disabled = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (ListRowDelegate* delegate = delegateOf(m_view); delegate && m_view->isEnabled())
            for (const ListRowDelegate::RowAction& action : delegate->rowActions(index()))
                names << action.name;
        if (state().focusable)
            names << setFocusAction();
        return names;
    }
    QString localizedActionDescription(const QString& name) const override {
        if (ListRowDelegate* delegate = delegateOf(m_view))
            for (const ListRowDelegate::RowAction& action : delegate->rowActions(index()))
                if (action.name == name && !action.description.isEmpty())
                    return action.description;
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        const QModelIndex i = index();
        if (!i.isValid() || !m_view->isEnabled())
            return;
        if (name == setFocusAction()) {
            m_view->setCurrentIndex(i);
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->scrollTo(i);
            return;
        }
        if (ListRowDelegate* delegate = delegateOf(m_view))
            delegate->runRowAction(i, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<QAbstractItemView> m_view;
    int m_row;
};

// The list itself: its rows are its children, one per row of the model, made when first asked for and
// forgotten whenever the rows change.
class RowListAccessible : public QAccessibleWidget {
  public:
    explicit RowListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~RowListAccessible() override {
        // The model may outlive this reading (the view's reading is deleted with the view, or replaced).
        for (const QMetaObject::Connection& c : std::as_const(m_connections))
            QObject::disconnect(c);
        forget();
    }

    int childCount() const override {
        const QAbstractItemModel* model = follow();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_rows.constFind(index); found != m_rows.cend())
            if (QAccessibleInterface* row = QAccessible::accessibleInterface(*found))
                return row;
        auto* row = new RowAccessible(view(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint onViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(onViewport);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!view()->hasFocus() || !view()->currentIndex().isValid())
            return nullptr;
        return child(view()->currentIndex().row());
    }

  private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    // The rows read before belong to the model the view had then: a change of rows forgets them.
    const QAbstractItemModel* follow() const {
        QAbstractItemModel* model = view()->model();
        if (model != m_model) {
            forget();
            for (const QMetaObject::Connection& c : std::as_const(m_connections))
                QObject::disconnect(c);
            m_connections.clear();
            m_model = model;
            if (model) {
                const auto drop = [this] { forget(); };
                m_connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, drop)
                              << QObject::connect(model, &QAbstractItemModel::rowsRemoved, drop)
                              << QObject::connect(model, &QAbstractItemModel::rowsMoved, drop)
                              << QObject::connect(model, &QAbstractItemModel::modelReset, drop)
                              << QObject::connect(model, &QAbstractItemModel::layoutChanged, drop);
            }
        }
        return model;
    }
    void forget() const {
        const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
        for (const QAccessible::Id id : rows)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    mutable QHash<int, QAccessible::Id> m_rows;
    mutable QPointer<QAbstractItemModel> m_model;
    mutable QList<QMetaObject::Connection> m_connections;
};

QAccessibleInterface* rowListFactory(const QString& className, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (!view || className != QLatin1String(object->metaObject()->className()) || !view->property(kRowList).toBool())
        return nullptr;
    return new RowListAccessible(view);
}

// Serves `view` with the reading above, in place of the one Qt may have made of it already.
void readAsRowList(QAbstractItemView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(rowListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(kRowList, true);
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(view);
    if (reading && !dynamic_cast<RowListAccessible*>(reading))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(reading));
}

} // namespace

ListRowDelegate::ListRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
    readAsRowList(view);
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

QString ListRowDelegate::enterActionName(const QModelIndex&) const {
    return QAccessibleActionInterface::pressAction();
}

QString ListRowDelegate::refusal(const QModelIndex&, int) const {
    return {};
}

QString ListRowDelegate::deleteActionName() {
    return QStringLiteral("Delete");
}

std::vector<ListRowDelegate::RowAction> ListRowDelegate::rowActions(const QModelIndex& index) const {
    std::vector<RowAction> actions;
    if (!index.isValid() || !isFocusable(index))
        return actions;
    const QRect rect = m_view->visualRect(index);
    const std::vector<HitArea> areas = hitAreas(rect, index);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Delete)}) {
        const int action = keyAction(index, key);
        // A key that runs nothing here is still an action when it says why.
        QString description = action < 0 ? refusal(index, key) : QString();
        if (action < 0 && description.isEmpty())
            continue;
        for (const HitArea& area : areas)
            if (action >= 0 && area.action == action)
                description = area.toolTip;
        actions.push_back({key == Qt::Key_Return ? enterActionName(index) : deleteActionName(), description, key});
    }
    return actions;
}

void ListRowDelegate::runRowAction(const QModelIndex& index, const QString& name) {
    for (const RowAction& action : rowActions(index))
        if (action.name == name) {
            // As the key would: on the current row, which the user then sees.
            m_view->setCurrentIndex(index);
            runKey(index, action.key);
            return;
        }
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

QAccessibleInterface* ListRowDelegate::currentRowReading() const {
    const QModelIndex current = m_view->currentIndex();
    if (!QAccessible::isActive() || !isFocusable(current))
        return nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_view);
    return list ? list->child(current.row()) : nullptr;
}

void ListRowDelegate::tellRowFocused() {
    if (!m_view->hasFocus() || !currentRowReading())
        return;
    QAccessibleEvent focused(m_view, QAccessible::Focus);
    focused.setChild(m_view->currentIndex().row());
    QAccessible::updateAccessibility(&focused);
}

void ListRowDelegate::tellRowFocusLeft() {
    // A screen reader is told that the current row no longer has the focus (the list tells when a row
    // takes it, not when it leaves).
    QAccessibleInterface* row = currentRowReading();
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
    if (watched != m_view)
        return QStyledItemDelegate::eventFilter(watched, event);
    // The view is no editor of this delegate: its events are never the editors' (commit, close).
    if (event->type() == QEvent::KeyPress)
        return keyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusIn) {
        // Before the view takes its first row: where the keyboard can stop.
        if (!isFocusable(m_view->currentIndex()))
            m_view->setCurrentIndex(focusableFrom(0, 1));
        // The row is where a screen reader's focus belongs, once the list has it back: told after the
        // list's own focus (Tab tells the list after this event), and told at all when a menu of the
        // row closes (the list then hears nothing but this event).
        QMetaObject::invokeMethod(this, &ListRowDelegate::tellRowFocused, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::FocusOut)
        tellRowFocusLeft();
    return false;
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
    if (row >= 0)
        runKey(current, event->key() == Qt::Key_Enter ? Qt::Key_Return : event->key());
    return true;
}

bool ListRowDelegate::runKey(const QModelIndex& index, int key) {
    const int action = keyAction(index, key);
    if (action < 0) {
        // Nothing to run here: the user sees and hears why, where there is something to say.
        const QString why = refusal(index, key);
        announceRefusal(m_view, why);
        return !why.isEmpty();
    }
    m_view->scrollTo(index);
    const QRect rect = m_view->visualRect(index);
    QPoint below = rect.bottomLeft();
    for (const HitArea& area : hitAreas(rect, index))
        if (area.action == action)
            below = area.rect.bottomLeft() + QPoint(0, 2);
    trigger(index, action, m_view->viewport()->mapToGlobal(below));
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
