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
    QString name() const;
    // "TaskStatus." followed by the name.
    QString toString() const;

private:
    Value m_value;
};
