/*
 * Describes the calendar's painted parts to assistive technology as a tree: the year view holds
 * months, and a month holds days that exist as interfaces but not as widgets. calendarFactory
 * picks the interface by class name. Focus is looked up from the top: the year view goes to the
 * month of its focused day, and that month returns the day. A day stores just its month block and
 * number, and reads year, focus and tasks from the view when asked.
 */
#include "widgets/calendar_accessible.h"

#include "controllers/calendar/calendar_dates.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/calendar_year_view.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <array>

namespace {

// A painted day of a small month: read with its date, whether it is today and its tasks; its press
// opens it, as a tap does.
class YearDayAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    YearDayAccessible(CalendarYearMonth* block, int day) : m_block(block), m_day(day) {}

    // A day interface can outlast what it describes: the block may be destroyed, which clears the
    // QPointer, or the year may change. The interface for February 29 made in 2028 turns invalid
    // when the view shows 2027, and its text, rectangle and press then give nothing.
    bool isValid() const override {
        return m_block && m_block->view()->year() > 0 &&
               m_day <= CalendarDates::daysInMonth(m_block->view()->year(), m_block->month());
    }
    // There is no QObject behind a painted day, so Qt cannot tie the interface's lifetime to one;
    // YearMonthAccessible registers and deletes it instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_block ? m_block->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_block ? QAccessible::queryAccessibleInterface(m_block.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return m_block->view()->spokenDay(m_block->month(), m_day);
        if (kind == QAccessible::Description)
            return m_block->view()->trackedText(m_block->month(), m_day);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect cell = m_block->dayRect(m_day).toRect();
        return {m_block->mapToGlobal(cell.topLeft()), cell.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        const CalendarYearView* view = m_block->view();
        const DateTime focus = view->focusedDay();
        // Keyboard focus stays with the year view. A day counts as focused when the view has focus
        // and its focused day has this month and number.
        s.focused = view->hasFocus() && focus.month() == m_block->month() && focus.day() == m_day;
        s.invisible = !m_block->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part lies at a different address from
        // this, and Qt reads the returned void pointer as the action interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            m_block->view()->openDay(m_block->month(), m_day);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<CalendarYearMonth> m_block;
    int m_day;
};

// A small month, named by its month, with its days as its items.
class YearMonthAccessible : public QAccessibleWidget {
  public:
    explicit YearMonthAccessible(CalendarYearMonth* block) : QAccessibleWidget(block, QAccessible::Grouping) {}
    ~YearMonthAccessible() override {
        // The days belong to the month: the cache drops only readings of objects that are destroyed.
        for (const QAccessible::Id id : m_ids)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        const int year = block()->view()->year();
        return year > 0 ? CalendarDates::daysInMonth(year, block()->month()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Days are made on first request and kept by id, where 0 means not made yet. Index 0 is
        // day 1, and a month has at most 31 days, so the array has room. A slot filled for
        // February 29 stays after a change to a shorter year, but the check above no longer hands
        // it out.
        QAccessible::Id& id = m_ids[std::size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new YearDayAccessible(block(), index + 1));
        return QAccessible::accessibleInterface(id);
    }
    // Looks through the slots already filled and creates no days; an interface that is not among
    // them gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] && QAccessible::accessibleInterface(m_ids[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates and is mapped to the block's own before the day
        // is looked up.
        const int day = block()->dayAt(QPointF(block()->mapFromGlobal(QPoint(x, y))));
        return day > 0 ? child(day - 1) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const CalendarYearView* view = block()->view();
        const DateTime focus = view->focusedDay();
        return view->hasFocus() && focus.month() == block()->month() ? child(focus.day() - 1) : nullptr;
    }

  private:
    CalendarYearMonth* block() const { return static_cast<CalendarYearMonth*>(widget()); }
    mutable std::array<QAccessible::Id, 31> m_ids{};
};

// The year: its months are its items; the focused day is the one focus goes to.
class YearViewAccessible : public QAccessibleWidget {
  public:
    explicit YearViewAccessible(CalendarYearView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    QAccessibleInterface* focusChild() const override {
        auto* view = static_cast<CalendarYearView*>(widget());
        if (!view->hasFocus() || view->year() < 1)
            return nullptr;
        // Relies on the month blocks being the view's accessible children in calendar order: a
        // focused day in March asks for child 2.
        QAccessibleInterface* month = QAccessibleWidget::child(view->focusedDay().month() - 1);
        return month ? month->focusChild() : nullptr;
    }
};

// The time grid: the day or the days it shows, its blocks inside.
class TimeGridAccessible : public QAccessibleWidget {
  public:
    explicit TimeGridAccessible(QWidget* grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}
};

// Qt calls a factory with the object's class name and, while it gets null, with the names of its
// base classes. Returning null for other classes leaves them to the other factories.
QAccessibleInterface* calendarFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CalendarTimeGrid"))
        if (auto* grid = qobject_cast<CalendarTimeGrid*>(object))
            return new TimeGridAccessible(grid);
    if (className == QLatin1String("CalendarYearMonth"))
        if (auto* block = qobject_cast<CalendarYearMonth*>(object))
            return new YearMonthAccessible(block);
    if (className == QLatin1String("CalendarYearView"))
        if (auto* view = qobject_cast<CalendarYearView*>(object))
            return new YearViewAccessible(view);
    return nullptr;
}

} // namespace

void installCalendarAccessibility() {
    // The static initialiser runs once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(calendarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
