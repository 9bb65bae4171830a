#pragma once

#include <QString>

#include <exception>
#include <memory>

// What crash reporting receives from the logging facade.
struct ErrorInfo {
    QString type;        // the error's kind, e.g. the exception class
    QString message;     // the error's own text
    QString userMessage; // what a screen shows of it: the message of a user-facing error, else `message`

    ErrorInfo() = default;
    ErrorInfo(QString type, QString message)
        : type(std::move(type)), message(std::move(message)), userMessage(this->message) {}
    static ErrorInfo fromException(const std::exception& e);
    static ErrorInfo fromCurrentException(); // call inside a catch block
    QString toString() const { return type.isEmpty() ? message : type + QStringLiteral(": ") + message; }
    // A use of a records connection after its close (SqliteError::closed): a shut-down, not a fault.
    bool isClosedDatabase() const { return message.contains(QLatin1String("database_closed")); }
};

class CrashReportSink {
public:
    virtual ~CrashReportSink() = default;
    virtual void addBreadcrumb(const QString& message) = 0;
    // Must not block and must not throw: the caller never waits for it.
    virtual void recordError(const ErrorInfo& error, const QString& stackTrace, const QString& reason) = 0;
};
