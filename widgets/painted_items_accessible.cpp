/*
 * Gives assistive tools a child for each item that a widget paints itself, placed after its real
 * child widgets. Once install has run, Qt asks the factory for a widget's interface; that
 * interface creates item interfaces on demand, and each one looks its item up in the
 * PaintedItemSource by position. The notify functions report focus, selection and changed content
 * through the same numbering. Changes are found by comparing the present items with the names last
 * read and the count last told. install has to come before a widget's interface is first queried,
 * because Qt keeps the interface it made.
 */
#include "widgets/painted_items_accessible.h"

#include "widgets/accessible_control.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Gives null for an object that is no source, so callers check the result unless a successful item
// lookup or the factory has already proved it.
PaintedItemSource* sourceOf(QObject* object) {
    return dynamic_cast<PaintedItemSource*>(object);
}

// One painted item; it reads its item again at every question, so it follows new data by position.
class PaintedItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    PaintedItemInterface(QWidget* widget, int index) : m_widget(widget), m_index(index) {}

    bool isValid() const override { return item().has_value(); }
    // There is no QObject behind a painted item, so events about it carry either this interface or
    // the widget with a child index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_widget && m_widget->window() ? m_widget->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_widget ? QAccessible::queryAccessibleInterface(m_widget.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const auto shown = item();
        if (!shown || kind != QAccessible::Name)
            return {};
        // Remembering the name here is what lets tellChanges skip items that were not read.
        m_heard = shown->name;
        return shown->name;
    }
    // The name assistive tools last read or were told; none before they asked.
    const std::optional<QString>& heard() const { return m_heard; }
    void setHeard(const QString& name) { m_heard = name; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto shown = item();
        if (!shown || shown->rect.isEmpty())
            return {};
        // Item rectangles are in widget coordinates, while assistive tools work in screen
        // coordinates. The widget is alive here, as item() found something.
        return QRect(m_widget->mapToGlobal(shown->rect.topLeft()), shown->rect.size());
    }
    QAccessible::Role role() const override {
        const auto shown = item();
        return shown ? shown->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto shown = item();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        // An empty rectangle marks an item that is not drawn at present; it counts as invisible
        // and therefore as offscreen too.
        state.invisible = !m_widget->isVisible() || shown->rect.isEmpty();
        state.offscreen = state.invisible || !m_widget->rect().intersects(shown->rect);
        state.focusable = shown->focusable;
        state.focused = shown->focusable && m_widget->hasFocus() &&
                        sourceOf(m_widget.data())->currentPaintedItem() == m_index;
        state.selectable = shown->selectable;
        state.selected = shown->selected;
        return state;
    }
    // Assistive tools reach the press action only through this cast, as inheriting the action
    // interface alone does not announce it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        const auto shown = item();
        return shown && shown->focusable ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            sourceOf(m_widget.data())->pressPaintedItem(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    // Fetches the whole list and moves one entry out of that temporary copy. When the list shrinks
    // to three, index 3 yields nothing and the interface turns invalid instead of reading past the
    // end.
    std::optional<PaintedItem> item() const {
        PaintedItemSource* source = m_widget ? sourceOf(m_widget.data()) : nullptr;
        if (!source)
            return std::nullopt;
        std::vector<PaintedItem> items = source->paintedItems();
        if (m_index < 0 || m_index >= int(items.size()))
            return std::nullopt;
        return std::move(items[size_t(m_index)]);
    }

    // Becomes null when the widget is destroyed, so an interface that is still held answers as
    // invalid.
    QPointer<QWidget> m_widget;
    int m_index;
    mutable std::optional<QString> m_heard;
};

// The widget, with its child widgets first and then its painted items.
class PaintedWidgetInterface : public QAccessibleWidget {
  public:
    explicit PaintedWidgetInterface(QWidget* widget)
        : QAccessibleWidget(widget, sourceOf(widget)->paintedRole()) {}
    // Qt's registry owns the item interfaces and m_items holds only their ids, so they have to be
    // deleted through it.
    ~PaintedWidgetInterface() override {
        for (QAccessible::Id id : m_items)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + itemCount(); }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const int item = index - widgets;
        if (item >= itemCount())
            return nullptr;
        // The first request for an item sets the baseline from which later additions are counted.
        if (m_toldCount < 0)
            m_toldCount = itemCount();
        // Fills up to the wanted position, so an entry's place in m_items equals its item index.
        // With two child widgets, index 3 means item 1 and creates items 0 and 1.
        while (int(m_items.size()) <= item) {
            auto* created = new PaintedItemInterface(widget(), int(m_items.size()));
            m_items.push_back(QAccessible::registerAccessibleInterface(created));
        }
        return QAccessible::accessibleInterface(m_items[size_t(item)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface can outlast its item until tellChanges removes it; until then it has no
        // index.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (QAccessible::accessibleInterface(m_items[i]) == child)
                return int(i) < itemCount() ? QAccessibleWidget::childCount() + int(i) : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* inner = QAccessibleWidget::childAt(x, y))
            return inner;
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        const std::vector<PaintedItem> items = paintedItems();
        // Where rectangles overlap, the item listed first wins.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].rect.contains(local))
                return child(QAccessibleWidget::childCount() + int(i));
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        PaintedItemSource* source = sourceOf(widget());
        const int current = source ? source->currentPaintedItem() : -1;
        if (widget()->hasFocus() && current >= 0 && current < itemCount())
            return child(QAccessibleWidget::childCount() + current);
        return QAccessibleWidget::focusChild();
    }

    // Tells what changed of the items read so far: a new name, an item added after them, an item gone.
    // A hidden widget tells nothing (nothing of it shows): it tells what changed when it shows again.
    void tellChanges() {
        if (!widget()->isVisible())
            return;
        const std::vector<PaintedItem> items = paintedItems();
        const int widgets = QAccessibleWidget::childCount();
        const bool active = QAccessible::isActive();
        // The signal goes out even without an active assistive tool; only the Qt event depends on
        // one.
        const auto tell = [&](QAccessibleInterface* about, int child, QAccessible::Event type) {
            if (active) {
                QAccessibleEvent event(about, type);
                QAccessible::updateAccessibility(&event);
            }
            emit AccessibleRoles::Told::instance().itemTold(widget(), child, type);
        };
        // Gone: told while their readings are still there, then forgotten.
        while (m_items.size() > items.size()) {
            // Going from the back keeps the told index equal to the old position: with one child
            // widget, shrinking from four items to two tells 4 and then 3.
            QAccessibleInterface* gone = QAccessible::accessibleInterface(m_items.back());
            if (gone)
                tell(gone, widgets + int(m_items.size()) - 1, QAccessible::ObjectDestroyed);
            QAccessible::deleteAccessibleInterface(m_items.back());
            m_items.pop_back();
        }
        // The removal above leaves m_items no longer than items, so items[i] is in range below.
        bool anyRead = false;
        for (size_t i = 0; i < m_items.size(); ++i) {
            auto* read = static_cast<PaintedItemInterface*>(QAccessible::accessibleInterface(m_items[i]));
            if (!read || !read->heard())
                continue;
            anyRead = true;
            if (*read->heard() == items[i].name)
                continue;
            // Stored before telling, so the same change is not told again even if nobody reads the
            // new name.
            read->setHeard(items[i].name);
            tell(read, widgets + int(i), QAccessible::NameChanged);
        }
        // New ones after those read are made known; the reader reads them when it gets there.
        if (anyRead && m_toldCount >= 0 && int(items.size()) > m_toldCount)
            for (int i = m_toldCount; i < int(items.size()); ++i)
                tell(child(widgets + i), widgets + i, QAccessible::ObjectCreated);
        // Updated even when nothing was told. After a drop from four items to two, a third one
        // counts as new again.
        m_toldCount = int(items.size());
    }

  private:
    // None while the widget is being destroyed (it is no source any more then).
    std::vector<PaintedItem> paintedItems() const {
        PaintedItemSource* source = sourceOf(widget());
        return source ? source->paintedItems() : std::vector<PaintedItem>{};
    }
    int itemCount() const { return int(paintedItems().size()); }

    // Ids of the item interfaces created so far, by item position; it may be shorter than the item
    // list.
    mutable std::vector<QAccessible::Id> m_items;
    mutable int m_toldCount = -1; // the number of items when changes were last told
};

constexpr const char* kToldWhenShown = "quarnToldWhenShown";

// What changed while the widget was hidden is told when it shows again.
class ToldWhenShown : public QObject {
  public:
    using QObject::QObject;
    // Returning false lets the widget handle its show event as usual. The cast holds because the
    // factory installs this filter on widgets only.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            PaintedItemsAccessible::notifyChanged(static_cast<QWidget*>(watched));
        return false;
    }
};

QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !sourceOf(widget))
        return nullptr;
    // The property marks the widget itself, so making its interface a second time adds no second
    // filter. The filter is the widget's child and goes with it.
    if (!widget->property(kToldWhenShown).toBool()) {
        widget->setProperty(kToldWhenShown, true);
        widget->installEventFilter(new ToldWhenShown(widget));
    }
    return new PaintedWidgetInterface(widget);
}

} // namespace

namespace PaintedItemsAccessible {

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(paintedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyCurrent(QWidget* widget, int index) {
    if (!QAccessible::isActive() || index < 0 || !widget->hasFocus() || !sourceOf(widget))
        return;
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    if (!self)
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    // Total children minus painted items leaves the number of child widgets: with seven children,
    // five of them painted, item 1 becomes child 3.
    event.setChild(self->childCount() - int(sourceOf(widget)->paintedItems().size()) + index);
    QAccessible::updateAccessibility(&event);
}

void notifySelected(QWidget* widget, int index, int previous) {
    if (!widget || !sourceOf(widget))
        return;
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    if (!self)
        return;
    const int first = self->childCount() - int(sourceOf(widget)->paintedItems().size());
    QAccessible::State selected;
    // The event names which state bits changed, not their new values. Listeners read those from
    // state(), so the source must already hold the new selection when this is called.
    selected.selected = true;
    // The item losing the selection is told first; -1 on either side is skipped.
    for (const int item : {previous, index}) {
        QAccessibleInterface* face = item >= 0 ? self->child(first + item) : nullptr;
        if (!face)
            continue;
        QAccessibleStateChangeEvent changed(face, selected);
        QAccessible::updateAccessibility(&changed);
    }
    // Clearing the selection, with index -1, sends the state change alone.
    if (QAccessibleInterface* face = index >= 0 ? self->child(first + index) : nullptr) {
        QAccessibleEvent chosen(face, QAccessible::Selection);
        QAccessible::updateAccessibility(&chosen);
    }
}

void notifyChanged(QWidget* widget) {
    if (!widget || !sourceOf(widget))
        return;
    // The query creates the interface if there is none yet; a new one has no names read, so it
    // tells nothing. The cast skips a widget served by another kind of interface.
    if (auto* self = dynamic_cast<PaintedWidgetInterface*>(QAccessible::queryAccessibleInterface(widget)))
        self->tellChanges();
}

} // namespace PaintedItemsAccessible
