#include "controllers/reports_task_block_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "utils/us_date_format.h"

#include <QPointer>

#include <algorithm>

ReportsTaskBlockController::ReportsTaskBlockController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {}

void ReportsTaskBlockController::setRange(const ReportRange& range) {
    if (m_range == range)
        return;
    m_range = range;
    m_state = AsyncValue<TaskList>::loading();
    m_content.reset();
    m_subscription.close();
    if (m_deps.watch) {
        QPointer<ReportsTaskBlockController> self(this);
        m_subscription = m_deps.watch(range, [self](const AsyncValue<TaskList>& state) {
            if (!self)
                return;
            self->m_state = state;
            self->m_content.reset();
            emit self->changed();
        });
    }
    emit changed();
}

std::shared_ptr<const ReportsTaskBlockController::Content> ReportsTaskBlockController::content() const {
    const TaskList* tasks = m_state.valueOrNull();
    if (!tasks)
        return nullptr;
    std::shared_ptr<const Translations> texts = m_deps.texts ? m_deps.texts() : t();
    if (!m_content || texts != m_contentTexts) {
        m_content = std::make_shared<const Content>(contentOf(*tasks, *texts));
        m_contentTexts = std::move(texts);
    }
    return m_content;
}

bool ReportsTaskBlockController::Content::showsSameAs(const Content& other) const {
    const auto sameChip = [](const Chip& a, const Chip& b) {
        return a.key == b.key && a.task.title == b.task.title && a.isCompleted == b.isCompleted &&
               a.subtitle == b.subtitle;
    };
    return countLine == other.countLine && emptyText == other.emptyText &&
           std::equal(chips.begin(), chips.end(), other.chips.begin(), other.chips.end(), sameChip);
}

ReportsTaskBlockController::Content ReportsTaskBlockController::contentOf(const TaskList& tasks,
                                                                          const Translations& texts) {
    std::vector<const Task*> sorted;
    for (const Task& task : tasks)
        sorted.push_back(&task);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Task* a, const Task* b) {
        if (!a->scheduledStart || !b->scheduledStart)
            return a->scheduledStart.has_value() && !b->scheduledStart.has_value();
        return *a->scheduledStart < *b->scheduledStart;
    });
    Content content;
    int completed = 0;
    for (const Task* task : sorted) {
        Chip chip{*task, task->statusEnum() == TaskStatus::completed, std::nullopt,
                  QStringLiteral("task-block-chip-") + task->id.value_or(QString())};
        if (chip.isCompleted)
            ++completed;
        if (task->scheduledStart && task->scheduledEnd)
            chip.subtitle = formatUsDate(*task->scheduledStart, QStringLiteral("ddd, MMM d")) +
                            QStringLiteral(" \u00b7 ") +
                            formatUsTimeRange(*task->scheduledStart, *task->scheduledEnd);
        content.chips.push_back(std::move(chip));
    }
    content.countLine = texts.task_block.planned_count(int(sorted.size())) + QStringLiteral(" \u00b7 ") +
                        texts.task_block.completed_count(completed);
    content.emptyText = texts.task_block.reports_empty();
    return content;
}
