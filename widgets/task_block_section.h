#pragma once

#include "controllers/reports_task_block_controller.h"
#include "services/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QLabel;
class TaskChip;

// The count line of a list of tasks and one chip per task in the order given, stacked without space
// between them, or the empty text. A year holds well over a thousand tasks, and a widget tree per task
// takes the better part of a second to build, show and lay out: each chip is built when its row comes
// near the visible part of the screen (the first screenful at once), while every row's height is
// reserved from the start, so the block and the page keep their final size and scroll range.
class TaskBlockSection : public QWidget {
    Q_OBJECT
  public:
    // The content is kept, not copied: a year's chips are many.
    TaskBlockSection(std::shared_ptr<const ReportsTaskBlockController::Content> content,
                     const AppTheme& theme, QWidget* parent = nullptr);
    TaskBlockSection(const ReportsTaskBlockController::Content& content, const AppTheme& theme,
                     QWidget* parent = nullptr);

    // What the section shows: the very content it was given, when given shared.
    const std::shared_ptr<const ReportsTaskBlockController::Content>& content() const { return m_content; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    // One slot per task in the shown order: its chip, or null while its row has not come into view.
    const std::vector<TaskChip*>& chips() const { return m_chips; }
    // The widget the chips lie in, one row under the other.
    QWidget* rowsArea() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    class Rows;

    TaskChip* buildChip(std::size_t row);
    int rowHeight(std::size_t row);
    // The rows [first, last) that meet the lines `top` through `bottom` of the rows area.
    std::pair<std::size_t, std::size_t> rowsBetween(int top, int bottom) const;
    void placeChip(std::size_t row);
    void placeRows();
    void buildRowsInView();
    void watchAncestors();

    std::shared_ptr<const ReportsTaskBlockController::Content> m_content;
    const std::vector<ReportsTaskBlockController::Chip>& m_tasks;
    AppTheme m_theme;
    QLabel* m_count;
    QLabel* m_empty = nullptr;
    Rows* m_rows = nullptr;
    std::vector<TaskChip*> m_chips;
    // The top of each row in the rows area, and the area's height last.
    std::vector<int> m_tops;
    // The height of a chip with and without a second line, taken from the first built of each kind.
    int m_heightWithSubtitle = -1;
    int m_heightWithoutSubtitle = -1;
    // This widget and those between it and the window: a move or resize of any of them (a scroll among
    // them) changes what is in view.
    std::vector<QPointer<QWidget>> m_watched;
};
