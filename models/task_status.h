#pragma once

#include <QString>

#include <array>

// The status of a task. Stored by its name ("backlog", "scheduled", "completed"),
// never by number.
class TaskStatus {
public:
    enum Value { backlog, scheduled, completed };

    constexpr TaskStatus(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 3> values() { return {backlog, scheduled, completed}; }
    // The status an exact, case-sensitive name stands for; any other text reads as backlog.
    static TaskStatus fromName(const QString& name);
    QString name() const;
    // "TaskStatus." followed by the name.
    QString toString() const;

private:
    Value m_value;
};
