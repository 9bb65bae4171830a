/*
 * Stores the due days as rows of account and ISO date, and reads them back as local noons. Marking
 * passes over a conflict with a row already there instead of throwing.
 */
#include "services/repository/due_day_store.h"

#include <QDate>

void DueDayStore::mark(const QString& userId, const QString& day) {
    m_db.execute(QStringLiteral("INSERT OR IGNORE INTO DueDay (user_id, day) VALUES (?, ?)"), {userId, day});
}

void DueDayStore::clear(const QString& userId, const QString& day) {
    m_db.execute(QStringLiteral("DELETE FROM DueDay WHERE user_id = ? AND day = ?"), {userId, day});
}

std::vector<DateTime> DueDayStore::days(const QString& userId) const {
    std::vector<DateTime> days;
    // ISO dates sort as text in calendar order. Text that is no valid date is skipped; 2026-03-02
    // becomes 12:00 local time on 2 March.
    for (const SqlRow& row :
         m_db.query(QStringLiteral("SELECT day FROM DueDay WHERE user_id = ? ORDER BY day"), {userId}))
        if (const auto* text = std::get_if<QString>(&row.value(QStringLiteral("day"))))
            if (const QDate date = QDate::fromString(*text, Qt::ISODate); date.isValid())
                days.push_back(DateTime::local(date.year(), date.month(), date.day(), 12, 0));
    return days;
}
