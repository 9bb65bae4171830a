#pragma once

#include "controllers/calendar/calendar_controller.h"
#include "services/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class SegmentedChoice;

// The calendar's left panel: the Backlog / Done filter, the task source, the new-task field, the list
// of tasks and a small month to jump to a day. It keeps no state of its own beyond the text being typed:
// every choice goes to the calendar controller, which rebuilds it.
class CalendarSidePanel : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarSidePanel(CalendarController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // Shows the controller's present data.
    void refresh();
    QLineEdit* newTaskField() const { return m_newTask; }

    // The label of a task source in the source choice.
    static QString sourceLabel(const QString& id);

  private:
    class MiniMonth;

    void rebuildList();
    void submitNewTask();

    QPointer<CalendarController> m_controller;
    AppTheme m_theme;
    SegmentedChoice* m_filter;
    QComboBox* m_source;
    QLineEdit* m_newTask;
    QStackedWidget* m_listStack;
    QWidget* m_listState;
    QScrollArea* m_list;
    MiniMonth* m_miniMonth;
    bool m_updating = false;
};
