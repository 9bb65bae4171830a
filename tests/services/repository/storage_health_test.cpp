/*
 * Runs a table of cases through the shared StorageHealth instance and compares its quit message
 * with the full expected text. Each case sets the language, reports the outcome of a write, then
 * asks for the message with the unsaved seconds and the file path, if there is one. The reported
 * outcome outlives a case, so every case reports its own.
 */
#include "services/repository/storage_health.h"

#include "fakes/locale_guard.h"
#include "fakes/qstring_printer.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>

namespace storage_health_test {

// A quit while tracked time is not saved says how much, why, and where it is kept (or that it is
// lost), in the user's language; the amount keeps its unit symbols in every language.
TEST(StorageHealth, TheQuitMessageSaysHowMuchWhyAndWhereInTheUsersLanguage) {
    const QString kept = QStringLiteral("/data/quarn_unsaved_sessions.json");
    // The seconds cover the forms of the amount: 185 is 3 * 60 + 5 and reads "3 min 5 s", 54 has
    // no minute part, and 60 keeps its zero seconds as "1 min 0 s".
    struct Case {
        AppLocale locale;
        qint64 seconds;
        std::optional<int> failure; // none: the last write succeeded
        std::optional<QString> keptIn;
        QString message;
    };
    const Case cases[] = {
        {AppLocale::en, 185, SQLITE_READONLY, kept,
         QStringLiteral("3 min 5 s of tracked time could not be saved yet because the records database is "
                        "read-only. It is kept in /data/quarn_unsaved_sessions.json and saved the next time "
                        "Quarn starts.")},
        {AppLocale::en, 54, SQLITE_FULL, std::nullopt,
         QStringLiteral("54 s of tracked time could not be saved because the disk is full, and could not be "
                        "kept in a file either. It is lost when Quarn quits.")},
        {AppLocale::en, 60, std::nullopt, kept,
         QStringLiteral(
             "1 min 0 s of tracked time could not be saved yet because the records database cannot "
             "be written. It is kept in /data/quarn_unsaved_sessions.json and saved the next time "
             "Quarn starts.")},
        {AppLocale::de, 185, SQLITE_FULL, kept,
         QStringLiteral(
             "Erfasste Zeit von 3 min 5 s konnte noch nicht gespeichert werden (der Datenträger ist "
             "voll). Sie wird in /data/quarn_unsaved_sessions.json aufbewahrt und beim nächsten "
             "Start von Quarn gespeichert.")},
        {AppLocale::de, 54, SQLITE_FULL, std::nullopt,
         QStringLiteral(
             "Erfasste Zeit von 54 s konnte nicht gespeichert werden (der Datenträger ist voll) und "
             "auch in keiner Datei aufbewahrt werden. Sie geht verloren, wenn Quarn beendet wird.")},
        {AppLocale::ja, 185, SQLITE_READONLY, kept,
         QStringLiteral(
             "記録した時間のうち 3 min 5 s をまだ保存できていません（原因: 記録データベースが読み取り専用"
             "です）。この時間は /data/quarn_unsaved_sessions.json に保持され、次に Quarn を起動したとき"
             "に保存されます。")},
    };
    StorageHealth& health = StorageHealth::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.languageCode().toStdString() + " " + std::to_string(c.seconds));
        const LocaleGuard language(c.locale);
        // Without a failure code the message still needs a reason and falls back to the general
        // "cannot be written". Reporting success matters there: the case before it left
        // SQLITE_FULL, which would otherwise be named as the cause.
        if (c.failure)
            health.reportFailure(*c.failure);
        else
            health.reportSuccess();
        EXPECT_EQ(health.unsavedAtQuit(c.seconds, c.keptIn), c.message);
    }
    // The last case leaves SQLITE_READONLY in the shared instance; this clears it for whatever
    // else runs in the process.
    health.reportSuccess();
}

} // namespace storage_health_test
