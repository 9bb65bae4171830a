#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The last words of a run that ended in an uncaught failure: written to a file while the
// process dies and sent as a crash report at the next start.
struct FatalErrorRecord {
    enum class Kind { signal, exception, fatalMessage };

    Kind kind = Kind::exception;
    int signalNumber = 0;  // Kind::signal only
    QString type;          // the exception's type, empty when unknown
    QString message;
    QString stackTrace;    // one frame per line, innermost first
    std::int64_t unixTime = 0;
    QString section;       // the section shown last, empty when unknown
    QString action;        // the user's last action, empty when unknown
    int attempts = 0; // starts that have tried to send it

    // "kind: …" lines, then "stack:" and the frames.
    QByteArray toText() const;
    static std::optional<FatalErrorRecord> parse(const QByteArray& text);

    // Reads the record left by the previous run and removes the file; none when there is none
    // or it cannot be read.
    static std::optional<FatalErrorRecord> takeFromFile(const QString& path);
    // Reads the record and leaves the file; one that cannot be read is removed.
    static std::optional<FatalErrorRecord> readFromFile(const QString& path);
    bool sameCrash(const FatalErrorRecord& other) const;
    // Writes atomically; false when it could not be written.
    bool writeToFile(const QString& path) const;

    // Name of a fatal signal such as "SIGSEGV", or "signal N".
    static QString signalName(int signalNumber);
};
