#pragma once

#include "models/task.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "services/reports/report_range.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Translations;

// The reports' task block without its widgets: the tasks planned in the current range, read through the
// tasks-for-range read model, ordered and described for their chips. It shows tasks only.
class ReportsTaskBlockController : public QObject {
    Q_OBJECT
  public:
    using TaskList = std::vector<Task>;

    struct Dependencies {
        // Calls `deliver` with the read model of the range now and on every change, until the
        // subscription closes.
        std::function<ProviderSubscription(ReportRange range,
                                           std::function<void(const AsyncValue<TaskList>&)>)>
            watch;
        // The current texts; the app's current locale when unset.
        std::function<std::shared_ptr<const Translations>()> texts;
    };

    // One chip of the block.
    struct Chip {
        Task task;
        bool isCompleted = false;
        std::optional<QString> subtitle; // "Tue, Mar 4 · 9:00 – 10:30 AM" for a task with both times
        QString key;                     // "task-block-chip-" and the task's id
    };
    struct Content {
        QString countLine; // "5 planned · 2 completed"
        std::vector<Chip> chips;
        QString emptyText; // shown instead of chips when there are none

        // Whether the two are shown alike: the same lines and chips (key, title, status, subtitle).
        bool showsSameAs(const Content& other) const;
    };

    explicit ReportsTaskBlockController(Dependencies dependencies, QObject* parent = nullptr);

    // A new range follows its own read model.
    void setRange(const ReportRange& range);
    const AsyncValue<TaskList>& state() const { return m_state; }
    // The content of the tasks last delivered (none before the first): made once per delivery (and per
    // change of the texts), however often the block is built again, and shared rather than copied.
    std::shared_ptr<const Content> content() const;

    // Sorted by start, earliest first (tasks without a start last); the count line counts completed
    // tasks in both numbers.
    static Content contentOf(const TaskList& tasks, const Translations& texts);

  signals:
    void changed();

  private:
    Dependencies m_deps;
    std::optional<ReportRange> m_range;
    ProviderSubscription m_subscription;
    AsyncValue<TaskList> m_state;
    // The content of m_state and the texts it was made with; dropped with every delivery.
    mutable std::shared_ptr<const Content> m_content;
    mutable std::shared_ptr<const Translations> m_contentTexts;
};
