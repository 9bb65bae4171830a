#pragma once

#include "controllers/calendar/calendar_controller.h"
#include "services/theme/app_theme.h"
#include "widgets/task_drag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class SegmentedChoice;

// The calendar's left panel: the Backlog / Done filter, the task source, the new-task field, the list
// of tasks and a small month to jump to a day. It keeps no state of its own beyond the text being typed:
// every choice goes to the calendar controller, which rebuilds it. The list builds the rows of the tasks
// in sight only, once for each change of what it shows.
class CalendarSidePanel : public QWidget, public TaskDropTarget {
    Q_OBJECT
  public:
    explicit CalendarSidePanel(CalendarController* controller, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    // Shows the controller's present data.
    void refresh();
    QLineEdit* newTaskField() const { return m_newTask; }

    // The label of a task source in the source choice.
    static QString sourceLabel(const QString& id);
    // The icon (widgets/icons/<name>.svg) of a service's import button.
    static QString importIcon(const QString& id);

    // A scheduled or completed task dragged from the calendar goes back to the backlog; backlog tasks
    // (the panel's own rows among them) are refused.
    bool acceptsTask(const Task& task) const override;
    void dropTask(const Task& task, const QPoint& imageTopLeft) override;

    // Enter in the new-task field: takes the text and clears the field at once, so a second Enter
    // during the round trip creates nothing and what is typed meanwhile stays. When `create` fails
    // (or creates nothing) the text comes back, unless something was typed since. Blank text stays.
    static QCoro::Task<void> submitFieldText(QPointer<QLineEdit> field,
                                             std::function<QCoro::Task<bool>(QString)> create);

  signals:
    // The import button of a connected service was pressed.
    void importRequested(const QString& source);
    // A backlog row asked by the keys to be scheduled on the selected day.
    void scheduleRequested(const Task& task);

  private:
    class MiniMonth;
    class Rows;

    // What the list shows; the rows are built again only when it changes.
    struct ListShown {
        AsyncValue<std::vector<Task>> tasks;
        bool done = false;
        QString emptyText;
        std::optional<QString> selectedId;
        std::map<QString, int> copyCounts;
        int theme = 0;
        bool same(const ListShown& other) const;
    };

    void rebuildList();
    // Everything the row at `index` of `shown` says and does: a row that says the same stays.
    static QString rowKey(const ListShown& shown, std::size_t index);
    // A row's drag started or ended.
    void rowDragging(bool dragging);
    void rebuildImportButtons();
    void submitNewTask();

    QPointer<CalendarController> m_controller;
    AppTheme m_theme;
    SegmentedChoice* m_filter;
    QComboBox* m_source;
    QLineEdit* m_newTask;
    QAction* m_addIcon;
    QWidget* m_imports;
    QStringList m_importIds;
    QStackedWidget* m_listStack;
    QWidget* m_listState;
    QScrollArea* m_list;
    Rows* m_rows;
    std::optional<ListShown> m_listShown;
    int m_themeGeneration = 0;
    MiniMonth* m_miniMonth;
    bool m_updating = false;
    bool m_rowDragging = false;
    bool m_listPending = false;
};
