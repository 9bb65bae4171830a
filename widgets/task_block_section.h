#pragma once

#include "controllers/reports_task_block_controller.h"
#include "services/theme/app_theme.h"

#include <QWidget>

#include <vector>

class QLabel;
class TaskChip;

// The count line of a list of tasks and one chip per task in the order given, or the empty text.
class TaskBlockSection : public QWidget {
    Q_OBJECT
  public:
    explicit TaskBlockSection(const ReportsTaskBlockController::Content& content, const AppTheme& theme,
                              QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    const std::vector<TaskChip*>& chips() const { return m_chips; }

  private:
    QLabel* m_count;
    QLabel* m_empty = nullptr;
    std::vector<TaskChip*> m_chips;
};
