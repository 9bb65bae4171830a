#pragma once

#include <QString>

// A clear of the local data the user confirmed, marked beside the records until it is done: a quit,
// a kill or a crash in the middle leaves the mark, and the next start finishes the clear before it
// opens the records (and before anything of them is shown). The mark is a small file written whole
// (a new copy renamed over the old), so a cut write leaves the old mark or none, never half of one.
namespace PendingClear {

// What becomes of the records: moved aside (the only copy of what the cloud does not hold, or not
// decided yet), or deleted.
enum class Records { keepAside, remove };

inline const QString kFileName = QStringLiteral("quarn_clear_pending");

// Marks the clear as started in the records' folder; false when the mark could not be written.
bool mark(const QString& folder, Records records = Records::keepAside);
// The clear is done: the mark goes.
void done(const QString& folder);
bool isPending(const QString& folder);
// Finishes a clear that a mark names, on the records' and queue's files (closed, as nothing has
// opened them yet); true when it did. Throws when a file can neither be moved aside nor deleted: the
// mark then stays for the next start.
bool finish(const QString& folder, const QString& recordsPath, const QString& queuePath);
// Whether a clear was finished so in this run, for the start to tell the user.
bool finishedInThisRun();

} // namespace PendingClear
