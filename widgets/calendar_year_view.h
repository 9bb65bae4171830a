#pragma once

#include "models/date_time.h"
#include "models/task.h"
#include "services/theme/app_theme.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QGridLayout;
class CalendarYearView;

// One small month of the year view. Its days are painted, not widgets: a year of them would be styled
// one by one; assistive technology reads each day as an item of its own.
class CalendarYearMonth : public QWidget {
    Q_OBJECT
  public:
    CalendarYearMonth(CalendarYearView* view, int month, QWidget* parent);

    CalendarYearView* view() const { return m_view; }
    int month() const { return m_month; }
    // Where a day (from 1) lies in the block.
    QRectF dayRect(int day) const;
    // The day at `point`, 0 for none.
    int dayAt(QPointF point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRectF cellRect(int index) const;

    CalendarYearView* m_view;
    int m_month;
};

// The body of the calendar's year view: twelve small months in three rows of four, each day shaded
// by the activity tracked on it relative to the busiest day of the year. It is one Tab stop: one day
// holds the focus, the arrows move it a day or a week, Home and End to the month's first and last day,
// Page Up and Page Down a month; Enter and Space open it as a tap does.
class CalendarYearView : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarYearView(std::function<void(const DateTime&)> onSelectDay, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // `tasks`: the year's tasks, read out with their days; `focusDay`: the day the focus is on unless the
    // keys are moving it (else today, else the 1st of January).
    void setInputs(int year, const std::map<DateTime, qint64>& activity, const DateTime& now,
                   const std::vector<Task>& tasks = {}, std::optional<DateTime> focusDay = std::nullopt);
    // Where a day lies in its month's block (the child named "year-month-<month>"); empty before a year.
    QRectF dayRect(int month, int day) const;

    int year() const { return m_year; }
    // The day the focus is on (or goes to when the view takes it).
    DateTime focusedDay() const { return m_focus; }
    bool isToday(int month, int day) const;
    // A day as assistive technology reads it, and the time tracked on it.
    QString spokenDay(int month, int day) const;
    QString trackedText(int month, int day) const;
    // Opens a day, as a tap does.
    void openDay(int month, int day);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    friend class CalendarYearMonth;
    void moveFocus(const DateTime& day);
    // Tells assistive technology which day has the focus.
    void announceFocus();
    qint64 secondsOn(int month, int day) const;

    std::function<void(const DateTime&)> m_onSelectDay;
    AppTheme m_theme;
    int m_year = 0;
    std::map<DateTime, qint64> m_activity;
    qint64 m_maxCount = 0;
    DateTime m_now;
    DateTime m_focus;
    std::array<std::map<int, std::vector<Task>>, 12> m_tasks; // by month, then day
    std::array<CalendarYearMonth*, 12> m_months{};
    QGridLayout* m_grid;
};
