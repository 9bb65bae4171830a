#pragma once

#include "platform/log/app_logger.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Collects the facade's lines for the life of the object.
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
    // The first line of each entry ("[tag] message") at `level`.
    QStringList at(AppLogger::Level level) const {
        QStringList out;
        for (const auto& [l, line] : m_lines)
            if (l == level)
                out << line.section(QLatin1Char('\n'), 0, 0);
        return out;
    }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::pair<AppLogger::Level, QString>> m_lines;
};
