#include "models/task_status.h"

QString TaskStatus::name() const {
    switch (m_value) {
    case backlog:
        return QStringLiteral("backlog");
    case scheduled:
        return QStringLiteral("scheduled");
    case completed:
        return QStringLiteral("completed");
    }
    return {};
}

TaskStatus TaskStatus::fromName(const QString& name) {
    for (const Value value : values())
        if (name == TaskStatus(value).name())
            return value;
    return backlog;
}

QString TaskStatus::toString() const { return QStringLiteral("TaskStatus.") + name(); }
