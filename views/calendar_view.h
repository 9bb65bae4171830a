#pragma once

#include "controllers/calendar/calendar_controller.h"
#include "controllers/calendar/calendar_panel_fit.h"
#include "services/theme/app_theme.h"
#include "services/tour/tour_target.h"
#include "views/kept_section_page.h"
#include "widgets/text_widths.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class CalendarAllDayStrip;
class CalendarMonthView;
class CalendarYearView;
class CalendarSidePanel;
class CalendarTimeGrid;
class CircularSpinner;
class CoachMarkTour;
class QLabel;
class QLayout;
class QStackedWidget;
class QToolButton;
class ResizableSidebar;
class SegmentedChoice;
class TaskDetailsPanel;

// The calendar section: the backlog panel on the left, the header with the view switcher and the
// navigation, the time grid of the day or week, and the task details panel on the right; both side
// panels can be resized. A thin view over its controller, which it owns. Built once and kept: each visit
// opens it on today in the day view, as a new screen would; while another section is shown it draws
// nothing and catches up when shown again.
class CalendarView : public QWidget, public KeptSectionPage {
    Q_OBJECT
  public:
    CalendarView(CalendarController* controller, bool isDark, DesktopThemePlatform platform,
                 QWidget* parent = nullptr);
    ~CalendarView() override;

    CalendarController* controller() const { return m_controller; }
    CalendarTimeGrid* timeGrid() const { return m_grid; }
    CalendarMonthView* monthView() const { return m_month; }
    CalendarYearView* yearView() const { return m_year; }
    CalendarSidePanel* sidePanel() const { return m_side; }
    TaskDetailsPanel* detailsPanel() const { return m_details; }

    static std::vector<TourTarget> tourTargets(bool isDark);

    void sectionLeft() override;
    void sectionReentered() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildHeader(QWidget* parent);
    void applyTheme();
    // The header's titles as wide as the widest title of the selected day in any view.
    void fitTitleWidth(const Translations& texts);
    void refresh();
    // The side panels at their stored widths, narrowed (down to their minimums) while the window
    // leaves the centre too little room.
    void applyPanelWidths();
    void showTour();
    // A task dropped on a day of the month view: a time is asked, then it is scheduled there.
    void scheduleOnDay(const Task& task, const DateTime& day);
    void openImportDialog(const QString& source);

    CalendarController* m_controller;
    AppTheme m_theme;
    ResizableSidebar* m_left;
    ResizableSidebar* m_right;
    QWidget* m_rightDivider;
    CalendarSidePanel* m_side;
    TaskDetailsPanel* m_details;
    QLayout* m_headerRow;
    QWidget* m_titles;
    QWidget* m_controls;
    QWidget* m_navigation;
    QLabel* m_title;
    QLabel* m_subtitle;
    TextWidths m_titleWidths;
    QLabel* m_offline;
    QToolButton* m_sync;
    CircularSpinner* m_syncSpinner;
    SegmentedChoice* m_switcher;
    QToolButton* m_previous;
    QToolButton* m_today;
    QToolButton* m_next;
    QStackedWidget* m_body;
    CalendarAllDayStrip* m_allDay;
    CalendarTimeGrid* m_grid;
    CalendarMonthView* m_month;
    CalendarYearView* m_year;
    QPointer<CoachMarkTour> m_tour;
    bool m_firstShowSeen = false;
    // Another section is shown: the changes meanwhile are drawn once it comes back.
    bool m_sectionLeft = false;
    DesktopThemePlatform m_platform;
};
