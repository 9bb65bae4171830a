#pragma once

#include "services/app_logger.h"

#include <QString>

#include <utility>
#include <vector>

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture() {
        AppLogger::setConsoleWriter(
            [this](AppLogger::Level level, const QString& line) { m_lines.emplace_back(level, line); });
    }
    ~LogCapture() { AppLogger::resetConsoleWriter(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::pair<AppLogger::Level, QString>>& lines() const { return m_lines; }
    // Whether a line at that level contains the text.
    bool contains(AppLogger::Level level, const QString& text) const {
        for (const auto& [l, line] : m_lines)
            if (l == level && line.contains(text))
                return true;
        return false;
    }
    QString all() const {
        QString out;
        for (const auto& [l, line] : m_lines)
            out += line + QLatin1Char('\n');
        return out;
    }

  private:
    std::vector<std::pair<AppLogger::Level, QString>> m_lines;
};
