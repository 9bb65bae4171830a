#include "services/repository/offline_queue_notice.h"

#include "platform/offline/offline_queue.h"

#include <QFileInfo>

std::optional<QString> offlineQueueNotice(const OfflineQueue& queue) {
    if (const std::optional<QString>& aside = queue.setAsideDatabase()) {
        const QString name = QFileInfo(*aside).fileName();
        const QString carried = queue.carriedOverJobs() > 0
                                    ? QStringLiteral(" %1 of its uploads were carried over and will be sent.")
                                          .arg(queue.carriedOverJobs())
                                    : QString();
        const QString lost =
            queue.lostUnreadableJobs()
                ? QStringLiteral(" Some uploads could not be read; they stay in %1 and are not sent.")
                      .arg(name)
                : QString();
        return QStringLiteral(
                   "The queue of uploads still pending from before was damaged and set aside (kept as "
                   "%1).%2%3 Your records on this computer are unchanged.")
            .arg(name, carried, lost);
    }
    if (const std::optional<QString>& problem = queue.openProblem())
        return QStringLiteral(
                   "Uploads still pending cannot be opened now (%1). They are kept and sent once the "
                   "file can be opened again.")
            .arg(*problem);
    return std::nullopt;
}
