#pragma once

#include "platform/sqlite/sqlite_database.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <utility>

// Holds a run of batches part-way without racing it: `then` runs once, posted from inside the first insert
// into `table` on the connection `db` whose new row meets `when` (an SQL condition on NEW). Posted events
// run in order, so it runs before the writing code's next turn of the event loop, however the threads are
// scheduled. For code that writes on that connection and turns the loop between its batches.
class AtFirstInsert {
  public:
    AtFirstInsert(SqliteDatabase& db, const QString& table, const QString& when, std::function<void()> then)
        : m_db(db), m_then(std::make_shared<std::function<void()>>(std::move(then))) {
        sqlite3_create_function(m_db.handle(), "quarn_first_insert_seen", 0, SQLITE_UTF8, this, &seen, nullptr,
                                nullptr);
        m_db.executeScript(QStringLiteral("CREATE TEMP TRIGGER quarn_first_insert AFTER INSERT ON \"%1\" "
                                          "WHEN %2 BEGIN SELECT quarn_first_insert_seen(); END;")
                               .arg(table, when));
    }
    ~AtFirstInsert() {
        // The connection may have been closed meanwhile (its temporary trigger went with it).
        try {
            m_db.executeScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.quarn_first_insert;"));
        } catch (...) {
        }
    }
    AtFirstInsert(const AtFirstInsert&) = delete;
    AtFirstInsert& operator=(const AtFirstInsert&) = delete;

  private:
    static void seen(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<AtFirstInsert*>(sqlite3_user_data(context));
        if (!std::exchange(self->m_asked, true))
            QMetaObject::invokeMethod(
                qApp,
                [then = std::weak_ptr(self->m_then)] {
                    if (const auto alive = then.lock())
                        (*alive)();
                },
                Qt::QueuedConnection);
        sqlite3_result_null(context);
    }

    SqliteDatabase& m_db;
    std::shared_ptr<std::function<void()>> m_then; // not called once this is gone
    bool m_asked = false;
};
