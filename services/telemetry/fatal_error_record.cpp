/*
 * Converts a crash record to line-based text and back, and stores it in a single file. toText()
 * and parse() have to agree on the key names and on the stack coming last, since parse() takes all
 * that follows "stack:" as frames. The signal handler writes the same format by hand, so a changed
 * key has to change there too. Reading comes in two forms: one leaves a good file in place for
 * another try, the other removes it in any case.
 */
#include "services/telemetry/fatal_error_record.h"

#include "platform/files/private_files.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <csignal>

namespace {

// These words are part of the file format: parse() rejects a record whose kind it does not know.
const char* kindName(FatalErrorRecord::Kind kind) {
    switch (kind) {
    case FatalErrorRecord::Kind::signal:
        return "signal";
    case FatalErrorRecord::Kind::exception:
        return "exception";
    case FatalErrorRecord::Kind::fatalMessage:
        return "fatal";
    }
    return "exception";
}

// One value per line: line breaks inside a value would start a new key.
QByteArray oneLine(const QString& text) {
    QString out = text;
    // A "\r\n" pair turns into two spaces, so the original break cannot be restored by parse().
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out.toUtf8();
}

} // namespace

QByteArray FatalErrorRecord::toText() const {
    QByteArray out;
    out += "kind: " + QByteArray(kindName(kind)) + '\n';
    if (kind == Kind::signal)
        out += "signal: " + QByteArray::number(signalNumber) + '\n';
    out += "time: " + QByteArray::number(static_cast<qint64>(unixTime)) + '\n';
    // Zero and empty values are left out; parse() then keeps the member defaults, which are the
    // same.
    if (attempts > 0)
        out += "attempts: " + QByteArray::number(attempts) + '\n';
    if (!type.isEmpty())
        out += "type: " + oneLine(type) + '\n';
    if (!message.isEmpty())
        out += "message: " + oneLine(message) + '\n';
    if (!section.isEmpty())
        out += "section: " + oneLine(section) + '\n';
    if (!action.isEmpty())
        out += "action: " + oneLine(action) + '\n';
    if (!stackTrace.isEmpty())
        out += "stack:\n" + stackTrace.toUtf8() + '\n';
    return out;
}

// Unknown keys and lines without ": " are skipped, while a missing or unknown kind rejects the
// whole record. A cut-off file therefore still gives a record as long as its kind line survived.
std::optional<FatalErrorRecord> FatalErrorRecord::parse(const QByteArray& text) {
    FatalErrorRecord record;
    bool haveKind = false;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line == "stack:") {
            QStringList frames;
            // Dropping empty lines also drops the empty piece that split() yields after the final
            // line break.
            for (qsizetype j = i + 1; j < lines.size(); ++j)
                if (!lines[j].isEmpty())
                    frames << QString::fromUtf8(lines[j]);
            record.stackTrace = frames.join(QLatin1Char('\n'));
            break;
        }
        // The first ": " separates, so "message: open: denied" gives the key "message" and the
        // value "open: denied". A result of -1 means no separator and 0 an empty key; both are
        // skipped.
        const int colon = line.indexOf(": ");
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        if (key == "kind") {
            if (value == "signal")
                record.kind = Kind::signal;
            else if (value == "exception")
                record.kind = Kind::exception;
            else if (value == "fatal")
                record.kind = Kind::fatalMessage;
            else
                return std::nullopt;
            haveKind = true;
        } else if (key == "signal") {
            record.signalNumber = value.toInt();
        } else if (key == "time") {
            record.unixTime = value.toLongLong();
        } else if (key == "attempts") {
            // Text that is no number reads as 0. A negative count would allow extra tries, so "-3"
            // becomes 0 as well.
            record.attempts = std::max(0, value.toInt());
        } else if (key == "type") {
            record.type = QString::fromUtf8(value);
        } else if (key == "message") {
            record.message = QString::fromUtf8(value);
        } else if (key == "section") {
            record.section = QString::fromUtf8(value);
        } else if (key == "action") {
            record.action = QString::fromUtf8(value);
        }
    }
    if (!haveKind)
        return std::nullopt;
    return record;
}

std::optional<FatalErrorRecord> FatalErrorRecord::readFromFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    std::optional<FatalErrorRecord> record;
    // A record is small; a huge file is not ours and is not read whole.
    if (file.open(QIODevice::ReadOnly))
        record = parse(file.read(256 * 1024));
    // Closed before the removal below, because Windows can refuse to delete an open file.
    file.close();
    // Removed when unreadable, so a broken file is not tried at every start.
    if (!record)
        QFile::remove(path);
    return record;
}

std::optional<FatalErrorRecord> FatalErrorRecord::takeFromFile(const QString& path) {
    std::optional<FatalErrorRecord> record = readFromFile(path);
    QFile::remove(path);
    return record;
}

// Attempts, section and action are left out of the comparison. The attempt count changes between
// starts while the crash stays the same.
bool FatalErrorRecord::sameCrash(const FatalErrorRecord& other) const {
    return kind == other.kind && signalNumber == other.signalNumber && type == other.type &&
           message == other.message && stackTrace == other.stackTrace && unixTime == other.unixTime;
}

bool FatalErrorRecord::writeToFile(const QString& path) const {
    // QSaveFile writes to a temporary file and renames it on commit(), so dying halfway leaves the
    // earlier record whole. A failed write shows up as a false commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    PrivateFiles::restrict(file);
    file.write(toText());
    return file.commit();
}

QString FatalErrorRecord::signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
#ifdef SIGBUS
    // Guarded because some platforms, Windows among them, do not define this signal.
    case SIGBUS:
        return QStringLiteral("SIGBUS");
#endif
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}
