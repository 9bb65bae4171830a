/*
 * Paints a year as twelve month blocks and turns clicks and keys into a chosen day. The view holds
 * the state (year, activity, busiest day's amount, now, focused day), while a block keeps only its
 * month number and reads the rest from the view when it paints. Until setInputs brings a year of
 * at least 1, painting, hit testing and opening do nothing. A click runs from a block's dayAt to
 * openDay, which Enter and Space also call; the movement keys end in moveFocus, which repaints and
 * announces the new day.
 */
#include "widgets/calendar_year_view.h"

#include "controllers/calendar/calendar_dates.h"
#include "controllers/calendar/calendar_month_year.h"
#include "controllers/calendar/task_details.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "ui/theme_applier.h"
#include "utils/us_date_format.h"
#include "widgets/calendar_accessible.h"

#include <QAccessible>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace M = CalendarMonthYear;

namespace {

// Height in pixels of the strip for the month's name; the days start 2 pixels below it.
constexpr double kTitle = 20;

} // namespace

// --- a month ---

CalendarYearMonth::CalendarYearMonth(CalendarYearView* view, int month, QWidget* parent)
    : QWidget(parent), m_view(view), m_month(month) {
    setObjectName(QStringLiteral("year-month-") + QString::number(month));
}

QRectF CalendarYearMonth::cellRect(int index) const {
    // Cells are square, so the tighter of the two directions sets the size. Six rows are needed
    // because 31 days after six blanks take 37 cells. A block of 210 by 172 gives min(30, 25) =
    // 25, and the grid starts 17.5 from the left; index 9 is then column 2 of row 1, at x 67.5 and
    // y 47.
    const double size = std::min(width() / 7.0, (height() - kTitle - 2) / 6.0);
    const double left = (width() - size * 7) / 2;
    return {left + (index % 7) * size, kTitle + 2 + (index / 7) * size, size, size};
}

QRectF CalendarYearMonth::dayRect(int day) const {
    // Day 1 goes straight after the blanks: with three of them it has index 3, and day 12 has
    // index 14, the first cell of the third row.
    return cellRect(CalendarDates::leadingBlankDays(m_view->m_year, m_month) + day - 1);
}

// Searches the same rectangles that paintEvent draws, so a hit cannot differ from what is seen.
// The title and blank cells give 0. Edges count as inside, so a point on the border between two
// days goes to the earlier one.
int CalendarYearMonth::dayAt(QPointF point) const {
    if (m_view->m_year < 1)
        return 0;
    for (int day = 1; day <= CalendarDates::daysInMonth(m_view->m_year, m_month); ++day)
        if (dayRect(day).contains(point))
            return day;
    return 0;
}

void CalendarYearMonth::paintEvent(QPaintEvent*) {
    const int year = m_view->m_year;
    if (year < 1)
        return;
    const AppTheme& theme = m_view->m_theme;
    const DateTime& now = m_view->m_now;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    const bool current = now.year() == year && now.month() == m_month;
    p.setPen(current ? theme.colors.primary : theme.colors.onSurface);
    p.drawText(QRectF(0, 0, width(), kTitle), Qt::AlignLeft | Qt::AlignVCenter,
               formatUsDate(DateTime::local(year, m_month, 1), QStringLiteral("MMM")));
    font.setPixelSize(10);
    font.setBold(false);
    p.setFont(font);
    const int days = CalendarDates::daysInMonth(year, m_month);
    for (int day = 1; day <= days; ++day) {
        // One pixel off each side leaves a gap of two between the shaded cells.
        const QRectF cell = dayRect(day).adjusted(1, 1, -1, -1);
        // The shade is relative to the year's maximum, so one day's colour can change when another
        // day's total does. At opacity 0 nothing is filled.
        if (const double opacity = M::heatOpacity(m_view->secondsOn(m_month, day), m_view->m_maxCount); opacity > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme.colors.primary, opacity));
            p.drawRoundedRect(cell, 3, 3);
        }
        // Drawn after the shade and before the number, so today's outline stays visible on a
        // shaded cell and the number lies over both.
        if (m_view->isToday(m_month, day)) {
            p.setPen(QPen(theme.colors.primary, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell, 3, 3);
        }
        p.setPen(theme.colors.onSurface);
        p.drawText(cell, Qt::AlignCenter, QString::number(day));
    }
    // The keyboard's day: a ring in the text colour just outside the cell's own marks.
    const DateTime focus = m_view->m_focus;
    // The focus belongs to the view and not to the block, so the view is asked; the month test
    // leaves the ring to a single block.
    if (m_view->hasFocus() && focus.month() == m_month) {
        p.setPen(QPen(theme.colors.onSurface, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(dayRect(focus.day()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void CalendarYearMonth::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A day of 0 is false here, so a release on the title or a blank cell opens nothing.
    if (const int day = dayAt(event->position()))
        m_view->openDay(m_month, day);
}

// --- the year ---

CalendarYearView::CalendarYearView(std::function<void(const DateTime&)> onSelectDay, QWidget* parent)
    : QWidget(parent), m_onSelectDay(std::move(onSelectDay)) {
    installCalendarAccessibility();
    setObjectName(QStringLiteral("calendar-year-grid"));
    setFocusPolicy(Qt::StrongFocus);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(16, 12, 16, 12);
    m_grid->setHorizontalSpacing(20);
    m_grid->setVerticalSpacing(12);
    // The months are made once and show each year they are given.
    for (int month = 1; month <= 12; ++month) {
        // The view is the blocks' parent and deletes them; the array only points at them. Month 6
        // is stored at index 5 and goes to row 1, column 1.
        m_months[std::size_t(month - 1)] = new CalendarYearMonth(this, month, this);
        m_grid->addWidget(m_months[std::size_t(month - 1)], (month - 1) / 4, (month - 1) % 4);
    }
    // Equal stretches let the rows and columns share spare room evenly.
    for (int r = 0; r < 3; ++r)
        m_grid->setRowStretch(r, 1);
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 1);
}

QRectF CalendarYearView::dayRect(int month, int day) const {
    // The month is checked because it indexes the array. The day is not: one past the month's end
    // gives a cell beyond its last day.
    if (m_year < 1 || month < 1 || month > 12)
        return {};
    return m_months[std::size_t(month - 1)]->dayRect(day);
}

void CalendarYearView::setTheme(const AppTheme& theme) {
    m_theme = theme;
    update();
}

void CalendarYearView::setInputs(int year, const std::map<DateTime, qint64>& activity, const DateTime& now,
                                 const std::vector<Task>& tasks, std::optional<DateTime> focusDay) {
    // Must be compared before m_year is overwritten; it decides below whether the focus is chosen
    // anew and the names are set.
    const bool newYear = year != m_year;
    m_year = year;
    m_activity = activity;
    m_maxCount = M::maxCount(m_activity);
    m_now = now;
    // Split by month once here so that spokenDay needs only a lookup. This comes before the early
    // return, so the previous year's tasks do not linger when there is no year.
    for (int month = 1; month <= 12; ++month)
        m_tasks[std::size_t(month - 1)] = M::tasksByDay(tasks, year, month);
    if (year < 1)
        return update();
    // Coming to the year, the focus is on the selected day; while the keys move it, they decide.
    if (newYear || m_focus.year() != year || !hasFocus()) {
        // With 2025 shown, a focusDay in 2024 is passed over and now is tried next. Both are cut
        // to the start of the day, the form in which openDay also stores the focus.
        if (focusDay && focusDay->year() == year)
            m_focus = CalendarDates::dayStart(*focusDay);
        else if (now.year() == year)
            m_focus = CalendarDates::dayStart(now);
        else
            m_focus = DateTime::local(year, 1, 1);
    }
    // These names depend on the year alone, so a refresh within the same year leaves them as they
    // are.
    if (newYear) {
        setAccessibleName(QString::number(year));
        for (CalendarYearMonth* block : m_months)
            block->setAccessibleName(formatUsDate(DateTime::local(year, block->month(), 1), QStringLiteral("MMMM yyyy")));
    }
    update();
}

// Compares with the moment last given to setInputs, not the clock, so the mark moves past midnight
// only with new inputs.
bool CalendarYearView::isToday(int month, int day) const {
    return m_now.year() == m_year && m_now.month() == month && m_now.day() == day;
}

qint64 CalendarYearView::secondsOn(int month, int day) const {
    // Entries must be keyed by the exact local start of the day; one with a time of day in its key
    // would not be found. A missing day counts as 0 seconds.
    const auto it = m_activity.find(DateTime::local(m_year, month, day));
    return it == m_activity.end() ? 0 : it->second;
}

QString CalendarYearView::spokenDay(int month, int day) const {
    const auto& byDay = m_tasks[std::size_t(month - 1)];
    const auto tasks = byDay.find(day);
    // A lasting empty list lets `list` be a reference in both cases, without copying the day's
    // tasks.
    static const std::vector<Task> none;
    const std::vector<Task>& list = tasks == byDay.end() ? none : tasks->second;
    const auto texts = t();
    return M::spokenYearDay(DateTime::local(m_year, month, day), isToday(month, day), list, texts->calendar.today(),
                            texts->calendar.more_count(QString::number(int(list.size()) - M::kPillsPerDay)));
}

QString CalendarYearView::trackedText(int month, int day) const {
    const qint64 seconds = secondsOn(month, day);
    return seconds > 0 ? t()->calendar.tracked_label() + QStringLiteral(": ") + TaskDetails::formatDuration(seconds)
                       : QString();
}

void CalendarYearView::openDay(int month, int day) {
    if (m_year < 1)
        return;
    // The focus moves before the callback runs, so the ring is on the opened day and later arrow
    // keys start from there.
    m_focus = DateTime::local(m_year, month, day);
    update();
    if (m_onSelectDay)
        m_onSelectDay(m_focus);
}

void CalendarYearView::keyPressEvent(QKeyEvent* event) {
    using Step = M::YearStep;
    // Arrows on the numeric keypad carry this modifier and must work like the others. Any other
    // modifier sends the key to the base class, leaving combinations to the parent.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (m_year < 1 || modifiers != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Accepted for repeats too, so that a held key does not travel on to the parent widget.
        event->accept();
        // A held key opens the day once.
        if (!event->isAutoRepeat())
            openDay(m_focus.month(), m_focus.day());
        return;
    }
    static const std::map<int, Step> steps = {
        {Qt::Key_Left, Step::previousDay},     {Qt::Key_Right, Step::nextDay},     {Qt::Key_Up, Step::previousWeek},
        {Qt::Key_Down, Step::nextWeek},        {Qt::Key_Home, Step::monthStart},   {Qt::Key_End, Step::monthEnd},
        {Qt::Key_PageUp, Step::previousMonth}, {Qt::Key_PageDown, Step::nextMonth},
    };
    const auto step = steps.find(key);
    if (step == steps.end())
        return QWidget::keyPressEvent(event);
    event->accept();
    moveFocus(M::yearStep(m_focus, step->second));
}

void CalendarYearView::moveFocus(const DateTime& day) {
    // A step that leads nowhere neither repaints nor has the same day read out again.
    if (day == m_focus)
        return;
    m_focus = day;
    update();
    announceFocus();
}

void CalendarYearView::announceFocus() {
    // The focus is checked again because focusInEvent queues this call, and the focus may have
    // left by the time it runs.
    if (!QAccessible::isActive() || m_year < 1 || !hasFocus())
        return;
    QAccessibleEvent event(m_months[std::size_t(m_focus.month() - 1)], QAccessible::Focus);
    // Children count from 0 and days from 1, so the 1st is child 0 of its month's block.
    event.setChild(m_focus.day() - 1);
    QAccessible::updateAccessibility(&event);
}

void CalendarYearView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // The view's own focus is told once this returns: the day is told after it, so it is the one heard.
    QMetaObject::invokeMethod(this, &CalendarYearView::announceFocus, Qt::QueuedConnection);
}

void CalendarYearView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The ring is drawn only while the view has the focus, so losing it needs a repaint.
    update();
}
