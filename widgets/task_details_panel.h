#pragma once

#include "controllers/calendar/calendar_controller.h"
#include "services/theme/app_theme.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The calendar's right panel: one task (the selected one, else the nearest to now) with its editable
// title and times, its status, category and planned length, its tracked time and focus figures, and the
// buttons that complete it or return it to the backlog. It stores nothing: every change goes
// to the calendar controller, which stores it and rebuilds the panel.
class TaskDetailsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TaskDetailsPanel(CalendarController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // Shows the controller's present task.
    void refresh();
    const std::optional<Task>& task() const { return m_task; }
    QLineEdit* titleField() const { return m_title; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildContent(QWidget* parent);
    void submitTitle();
    void editSchedule();
    // Runs an action of the controller on the shown task; its failure is logged.
    void run(QCoro::Task<void> action, const QString& what);
    static QCoro::Task<void> keepTitleIfNotStored(QPointer<TaskDetailsPanel> panel, QString taskId,
                                                  QString typed, QCoro::Task<void> rename);

    QPointer<CalendarController> m_controller;
    AppTheme m_theme;
    std::optional<Task> m_task;
    // The ids of the tasks whose entered title is being stored, once per save under way.
    QStringList m_titlesBeingSaved;
    QStackedWidget* m_stack;
    QLabel* m_empty;
    QLineEdit* m_title;
    QLabel* m_dateTime;
    QComboBox* m_status;
    QComboBox* m_category;
    QComboBox* m_planned;
    QLabel* m_plannedText;
    QLabel* m_tracked;
    QLabel* m_focus;
    QLabel* m_switches;
    QPushButton* m_complete;
    QPushButton* m_unschedule;
    std::vector<QLabel*> m_labels;
    std::vector<QWidget*> m_cards;
};
