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
// to the calendar controller, which stores it and rebuilds the panel. Until it first has a task to show
// it holds only the empty text: the cards, choices and buttons (a screen's worth of widgets) are built
// then.
class TaskDetailsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TaskDetailsPanel(CalendarController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // Shows the controller's present task.
    void refresh();
    const std::optional<Task>& task() const { return m_task; }
    // None until the panel first shows a task.
    QLineEdit* titleField() const { return m_title; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The cards, choices and buttons, once, in their place, in the present theme.
    void ensureContent();
    QWidget* buildContent(QWidget* parent);
    void applyContentTheme();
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
    QWidget* m_content = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_dateTime = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_planned = nullptr;
    QLabel* m_plannedText = nullptr;
    QLabel* m_tracked = nullptr;
    QLabel* m_focus = nullptr;
    QLabel* m_switches = nullptr;
    QPushButton* m_complete = nullptr;
    QPushButton* m_unschedule = nullptr;
    std::vector<QLabel*> m_labels;
    std::vector<QWidget*> m_cards;
};
