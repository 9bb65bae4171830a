/*
 * Shows a month as a grid of day cells with the tasks painted inside them. setInputs and setTheme
 * store their values and call rebuild, which deletes the old cells and makes new ones, so a
 * pointer to a cell does not outlast such a call. Clicks, keys and drops on a cell go out through
 * the callbacks, and an unset callback is skipped. Arrow keys go from the cell to focusDay on the
 * view, which finds the target among m_days.
 */
#include "widgets/calendar_month_view.h"

#include "controllers/calendar/calendar_dates.h"
#include "controllers/calendar/calendar_month_year.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "ui/theme_applier.h"
#include "widgets/accessible_control.h"
#include "widgets/task_drag.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace M = CalendarMonthYear;

namespace {

// The distance from one pill to the next. The pill itself is painted 16 high, which leaves a gap
// of 2.
constexpr int kPillHeight = 18;

// Fixed weekday initials, Sunday first.
const char* const kInitials[] = {"S", "M", "T", "W", "T", "F", "S"};

// Draws just the top and left edges, so neighbouring cells do not double a line. The half-pixel
// offset centres the one-pixel pen on a row of pixels, which keeps the line sharp under
// antialiasing.
void paintGridLines(QPainter& p, const QRect& rect, const AppTheme& theme) {
    p.setPen(withAlpha(theme.colors.outlineVariant, 0.6));
    p.drawLine(QPointF(0, 0.5), QPointF(rect.width(), 0.5));
    p.drawLine(QPointF(0.5, 0), QPointF(0.5, rect.height()));
}

// A place before the 1st or after the last day: only the grid lines, and no drop target.
class FillerCell : public QWidget {
  public:
    FillerCell(const AppTheme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintGridLines(p, rect(), m_theme);
    }

  private:
    AppTheme m_theme;
};

} // namespace

// A day of the month: a tap, Enter or Space opens it; the arrows move to the neighbouring days.
class CalendarMonthView::DayCell : public AccessibleControl, public TaskDropTarget {
  public:
    DayCell(DateTime day, std::vector<Task> tasks, bool today, const AppTheme& theme,
            const CalendarMonthView::Callbacks& callbacks, CalendarMonthView* view, QWidget* parent)
        : AccessibleControl(QAccessible::Button, parent), m_day(day), m_tasks(std::move(tasks)), m_today(today),
          m_theme(theme), m_callbacks(callbacks), m_view(view) {
        // rebuild finds the focused day again by this name, so the name has to depend on the day
        // number alone.
        setObjectName(QStringLiteral("month-day-") + QString::number(day.day()));
        setCursor(Qt::PointingHandCursor);
        // Read with its tasks: "Monday, March 2, 2026", then "Write report, 9:00 AM – 11:00 AM; …".
        setAccessibleName(CalendarDates::spokenDay(day));
        QStringList tasksSpoken;
        for (const Task& task : m_tasks)
            tasksSpoken << CalendarDates::spokenTask(task);
        setAccessibleDescription(tasksSpoken.join(QStringLiteral("; ")));
    }
    const DateTime& day() const { return m_day; }

    bool acceptsTask(const Task&) const override { return true; }
    void dropTask(const Task& task, const QPoint&) override {
        if (m_callbacks.onScheduleOnDay)
            m_callbacks.onScheduleOnDay(task, m_day);
    }
    void setDragHover(bool hover) override {
        m_hover = hover;
        update();
    }

  protected:
    void activate() override {
        if (m_callbacks.onSelectDay)
            m_callbacks.onSelectDay(m_day);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Left and Right move one day, Up and Down a week. From the 10th, Down asks for the 17th;
        // from the 30th it asks for the 37th, which matches no cell, so focus stays. Other keys go
        // to the base class, which handles Enter and Space.
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -7 : key == Qt::Key_Down ? 7 : 0;
        if (step == 0 || event->modifiers() != Qt::NoModifier)
            return AccessibleControl::keyPressEvent(event);
        event->accept();
        m_view->focusDay(m_day.day() + step);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing the button after moving off the cell does not open the day.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            activate();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover)
            p.fillRect(rect(), withAlpha(m_theme.colors.primary, 0.08));
        paintGridLines(p, rect(), m_theme);
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        const QRectF circle(4, 4, 22, 22);
        if (m_today) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_theme.colors.primary);
            p.drawEllipse(circle);
        }
        p.setPen(m_today ? m_theme.colors.onPrimary : m_theme.colors.onSurface);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_day.day()));
        // The circle ends at 26, so the first pill starts at 29 and needs a cell at least 47 high.
        // A pill that would cross the bottom edge is left out rather than cut.
        double top = circle.bottom() + 3;
        font.setPixelSize(11);
        p.setFont(font);
        const QFontMetrics metrics(font);
        const int shown = std::min<int>(int(m_tasks.size()), M::kPillsPerDay);
        for (int i = 0; i < shown && top + kPillHeight <= height(); ++i) {
            const Task& task = m_tasks[std::size_t(i)];
            const QRectF pill(4, top, width() - 8, kPillHeight - 2);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ChartDataHelper::getGroupColor(task.category.get()), 0.85));
            p.drawRoundedRect(pill, 4, 4);
            p.setPen(Qt::white);
            const int textWidth = int(pill.width() - 8);
            p.drawText(pill.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(task.title, Qt::ElideRight, textWidth));
            top += kPillHeight;
        }
        if (int(m_tasks.size()) > M::kPillsPerDay && top + 14 <= height()) {
            p.setPen(m_theme.colors.onSurfaceVariant);
            p.drawText(QRectF(6, top, width() - 10, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       t()->calendar.more_count(QString::number(int(m_tasks.size()) - M::kPillsPerDay)));
        }
        paintFocusRing(p, QRectF(rect()), m_theme.colors.onSurface, 2);
    }

  private:
    DateTime m_day;
    std::vector<Task> m_tasks;
    bool m_today;
    AppTheme m_theme;
    CalendarMonthView::Callbacks m_callbacks;
    CalendarMonthView* m_view;
    bool m_hover = false;
};

// setFocus also works on cells with ClickFocus, so the arrows reach days that Tab skips. A number
// outside the month changes nothing.
void CalendarMonthView::focusDay(int day) {
    for (QWidget* cell : m_days)
        if (static_cast<DayCell*>(cell)->day().day() == day)
            cell->setFocus(Qt::TabFocusReason);
}

CalendarMonthView::CalendarMonthView(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("calendar-month-grid"));
    // Marks the view as one Tab stop; rebuild backs this up by giving a single cell Tab focus.
    AccessibleRoles::setRovingGroup(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 6, 0, 6);
    for (const char* initial : kInitials) {
        auto* label = new QLabel(QString::fromLatin1(initial), this);
        label->setAlignment(Qt::AlignCenter);
        label->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
        header->addWidget(label, 1);
    }
    column->addLayout(header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setProperty(ThemeRole::property, QByteArray(ThemeRole::divider));
    divider->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(divider);
    m_grid = new QGridLayout;
    m_grid->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_grid, 1);
}

void CalendarMonthView::setTheme(const AppTheme& theme) {
    m_theme = theme;
    rebuild();
}

void CalendarMonthView::setInputs(const DateTime& month, const std::vector<Task>& tasks,
                                  const DateTime& now) {
    m_month = month;
    m_tasks = tasks;
    m_now = now;
    rebuild();
}

void CalendarMonthView::rebuild() {
    // A focused day goes with the cells: its new self takes the focus back.
    QWidget* focused = window()->focusWidget();
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // Focus is parked on the view before the cells go, so that deleting the focused cell does not
    // send it to some other widget.
    if (!focusedName.isEmpty())
        setFocus(Qt::OtherFocusReason);
    m_days.clear();
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // setTheme can run before setInputs has given a month; a year below 1 leaves the grid empty.
    if (m_month.year() < 1)
        return;
    const int year = m_month.year();
    const int month = m_month.month();
    const int days = CalendarDates::daysInMonth(year, month);
    const int rows = M::weekRows(year, month);
    std::map<int, std::vector<Task>> byDay = M::tasksByDay(m_tasks, year, month);
    for (int cell = 0; cell < rows * 7; ++cell) {
        const int day = M::dayOfCell(year, month, cell);
        QWidget* widget;
        if (day < 1 || day > days) {
            widget = new FillerCell(m_theme, this);
        } else {
            const DateTime date = DateTime::local(year, month, day);
            const bool today = CalendarDates::isSameDay(date, m_now);
            // byDay[day] yields an empty list for a day without tasks. Its contents can be moved
            // out because a day number comes up once in the loop.
            widget = new DayCell(date, std::move(byDay[day]), today, m_theme, m_callbacks, this, this);
            // One Tab stop for the month: today, else the 1st; the arrows reach the others.
            const bool stop = today || (day == 1 && !(m_now.year() == year && m_now.month() == month));
            // ClickFocus takes a cell out of the Tab order while a click or setFocus still reaches
            // it. If today is March 15, March has its stop on the 15th and April on the 1st.
            widget->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
            m_days.push_back(widget);
        }
        // Cells run row by row, seven to a week: cell 9 goes to row 1, column 2.
        m_grid->addWidget(widget, cell / 7, cell % 7);
    }
    // Covers six rows, not just those in use, because the layout keeps its stretch factors: after
    // a six-week month, row 5 would otherwise stay as an empty band under a five-week one.
    for (int r = 0; r < 6; ++r)
        m_grid->setRowStretch(r, r < rows ? 1 : 0);
    for (int c = 0; c < 7; ++c)
        m_grid->setColumnStretch(c, 1);
    // Where the month stands in the Tab order, however late its days were made.
    placeInTabOrderAfter(this, QList<QWidget*>(m_days.begin(), m_days.end()));
    // Focus returns to the day of the same number if the view still holds the focus parked above.
    // Going from the 31st to a month of 30 days finds no such cell, and focus stays on the view.
    if (!focusedName.isEmpty() && window()->focusWidget() == this)
        if (QWidget* again = findChild<QWidget*>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
}
