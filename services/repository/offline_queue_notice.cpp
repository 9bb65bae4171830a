/*
 * Turns the queue's state at opening into one translated text for the user, or none. A database
 * set aside is reported first, with sentences added as they apply; an opening problem is told only
 * when nothing was set aside.
 */
#include "services/repository/offline_queue_notice.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/offline/offline_queue.h"

#include <QFileInfo>

namespace {

// Sentences of the current language, one after another: a space after a Latin stop, none after an
// ideographic one.
QString sentences(const QStringList& parts) {
    QString text;
    for (const QString& part : parts) {
        // "A." and "B." become "A. B.", while a part ending in the ideographic stop is followed
        // directly by the next.
        if (!text.isEmpty() && !text.endsWith(u'\u3002'))
            text += u' ';
        text += part;
    }
    return text;
}

} // namespace

std::optional<QString> offlineQueueNotice(const OfflineQueue& queue) {
    const auto texts = t();
    const auto& words = texts->preferences;
    if (const std::optional<QString>& aside = queue.setAsideDatabase()) {
        const QString name = QFileInfo(*aside).fileName();
        QStringList parts{words.uploads_set_aside(name)};
        // With no job carried over the sentence is left out, not shown with a zero.
        if (queue.carriedOverJobs() > 0)
            parts << words.uploads_carried_over(queue.carriedOverJobs());
        if (queue.lostUnreadableJobs())
            parts << words.uploads_unreadable(name);
        parts << words.uploads_records_unchanged();
        return sentences(parts);
    }
    if (const std::optional<QString>& problem = queue.openProblem())
        return words.uploads_cannot_open(*problem);
    return std::nullopt;
}
