#pragma once

#include <QString>

#include <array>
#include <optional>

// What the tray title shows. Stored by name, never by number.
class MenuBarDisplayMode {
  public:
    enum Value { currentTask, dailyHours, focusPercent, nextTask };

    constexpr MenuBarDisplayMode(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 4> values() {
        return {currentTask, dailyHours, focusPercent, nextTask};
    }
    QString name() const;
    // The first mode whose name equals `name` exactly.
    static std::optional<MenuBarDisplayMode> fromName(const QString& name);

  private:
    Value m_value;
};
