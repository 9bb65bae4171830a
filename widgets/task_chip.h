#pragma once

#include "models/task.h"
#include "services/theme/app_theme.h"

#include <QWidget>

#include <optional>

class QLabel;

// One task as a compact card row: a status icon, the title (struck through when done) with an optional
// second line, and a badge with the number of scheduled copies made from it. The focus ring marks the
// selected task. A pure view: it keeps no state and handles no taps or drags; its users wrap it.
class TaskChip : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        bool isCompleted = false;
        bool isSelected = false;
        int copyCount = 0;
        std::optional<QString> subtitle;
    };

    TaskChip(Task task, Options options, QWidget* parent = nullptr);

    const Task& task() const { return m_task; }
    const Options& options() const { return m_options; }
    void setTheme(const AppTheme& theme);

    // The box that draws the focus ring; named "backlog-task-focus-ring-" and the id while selected.
    QWidget* ring() const;
    // Null unless the chip is not completed and has copies.
    QLabel* badge() const { return m_badge; }

    // The title and subtitle as drawn in `width` pixels of `font`, each cut with an ellipsis.
    static QString elided(const QString& text, const QFont& font, int width);

  private:
    class Frame;
    class Line;

    Task m_task;
    Options m_options;
    Frame* m_ring;
    Line* m_title;
    Line* m_subtitle = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_icon;
};
