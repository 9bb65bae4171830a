#pragma once

#include "models/date_time.h"
#include "models/task.h"
#include "services/theme/app_theme.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;

// The body of the calendar's month view: the month as rows of weeks from Sunday; each day shows its
// number, pills for its first three tasks and a count of the rest. A task dropped on a day is handed
// on to be scheduled there; a tap on a day opens it.
class CalendarMonthView : public QWidget {
    Q_OBJECT
  public:
    struct Callbacks {
        std::function<void(const DateTime&)> onSelectDay;
        std::function<void(const Task&, const DateTime&)> onScheduleOnDay;
    };
    explicit CalendarMonthView(Callbacks callbacks, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // `month`: the 1st of the shown month; `now`: today, read when the screen was rebuilt.
    void setInputs(const DateTime& month, const std::vector<Task>& tasks, const DateTime& now);

  private:
    class DayCell;
    void rebuild();
    // Moves the focus to a day of the shown month (none outside it).
    void focusDay(int day);

    Callbacks m_callbacks;
    std::vector<QWidget*> m_days;
    AppTheme m_theme;
    DateTime m_month;
    DateTime m_now;
    std::vector<Task> m_tasks;
    QGridLayout* m_grid;
};
