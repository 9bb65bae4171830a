/*
 * Serves a card of backup destinations: it turns the shared backup state into row texts and runs
 * connecting, backing up, restoring and disconnecting as coroutines. The work goes to the backup
 * controller, whose state changes come back through one subscription that emits changed(), so the
 * rows can be read again. The card may go away during a wait, so the coroutines that show toasts
 * first copy what they need into their frame and test a QPointer before they touch the object
 * again.
 */
#include "controllers/backup_card_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/log/app_logger.h"
#include "providers/backup_provider.h"
#include "services/backup/backup_controller.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString kBackupCardTag = QStringLiteral("BackupCard");

} // namespace

BackupCardController::BackupCardController(ProviderContainer& container, Hooks hooks, QObject* parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks)) {
    // The callback may hold a bare this because the subscription is a member and ends with the
    // controller.
    m_subscription =
        m_container.listen(backupControllerProvider,
                           [this](const std::optional<BackupState>&, const BackupState&) { emit changed(); });
}

const std::vector<BackupCardController::Destination>& BackupCardController::destinations() {
    // Built once on first use and kept until the program ends, so the pointers from find() stay
    // valid. A false needsToken makes connectDestination() skip the token dialog.
    static const std::vector<Destination> list{
        {QStringLiteral("dropbox"), QStringLiteral("Dropbox"), true},
        {QStringLiteral("onedrive"), QStringLiteral("OneDrive"), true},
        {QStringLiteral("gdrive"), QStringLiteral("Google Drive"), true},
        {QStringLiteral("icloud"), QStringLiteral("iCloud Drive"), false},
    };
    return list;
}

// The match is exact: "dropbox" is found, "Dropbox" gives nullptr. connectDestination() stops on
// nullptr, while backupNow() and restoreLatest() use the id as the label.
const BackupCardController::Destination* BackupCardController::find(const QString& providerId) {
    for (const Destination& destination : destinations())
        if (destination.providerId == providerId)
            return &destination;
    return nullptr;
}

std::shared_ptr<const Translations> BackupCardController::texts() const {
    return m_hooks.translations ? m_hooks.translations() : t();
}

// Gives shared ownership: held in a coroutine's frame, it keeps the backup controller alive
// through a wait even when the card has gone.
std::shared_ptr<BackupController> BackupCardController::backup() const {
    return m_container.read(backupControllerProvider.notifier());
}

void BackupCardController::toast(ToastRequest request) const {
    if (m_hooks.toast)
        m_hooks.toast(std::move(request));
}

// Static, so a coroutine can call it after the card is gone: the failure is logged even when no
// toast can be shown.
ErrorInfo BackupCardController::failureOf(const QString& what) {
    const ErrorInfo error = ErrorInfo::fromCurrentException();
    AppLogger::warning(kBackupCardTag, what, error);
    return error;
}

ToastRequest BackupCardController::failureToast(const QString& text, const ErrorInfo& failure) {
    // Any failure (a refused upload, a database locked too long, a temporary folder that cannot be
    // written) says so, with the failure's own words below the text.
    const QString reason = failure.userMessage.trimmed();
    // A reason made of blanks is empty after trimming and is left out, so the toast gets no empty
    // second line.
    return errorToast(reason.isEmpty() ? text : text + QLatin1Char('\n') + reason);
}

QString BackupCardController::formatBackupTime(const DateTime& time, const QString& languageCode) {
    const QLocale locale(languageCode);
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch()).toLocalTime();
    // The medium date: the locale's long date without the weekday and with the short month name.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Four d's stand for the weekday's full name, so a day number written d or dd stays. "dddd,
    // MMMM d, yyyy" becomes "MMMM d, yyyy", then "MMM d, yyyy", and 5 March 2024 reads "Mar 5,
    // 2024" in English. Where the weekday comes last, trimmed() takes off the blank left behind.
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(moment.date(), format.trimmed()) + QLatin1Char(' ') +
           locale.toString(moment.time(), QLocale::ShortFormat);
}

BackupCardController::Row BackupCardController::row(const QString& providerId) const {
    const BackupDestinationState state = m_container.read(backupControllerProvider).of(providerId);
    const auto strings = texts();
    Row row;
    row.connected = state.connected;
    row.busy = state.busy;
    if (state.connected)
        row.subtitle = state.accountName.value_or(strings->preferences.backup_connected());
    else
        row.subtitle = strings->preferences.backup_not_connected();
    if (state.connected && state.lastBackupAt) {
        const QString language =
            m_hooks.languageCode ? m_hooks.languageCode() : strings->meta().locale.languageCode();
        row.lastBackup =
            strings->preferences.backup_last_backup(formatBackupTime(*state.lastBackupAt, language));
    }
    return row;
}

// Ends without a toast for an unknown id, a missing or dismissed token dialog, a blank token and a
// success. An exception from connect() is not caught here and reaches whoever awaits the task.
QCoro::Task<void> BackupCardController::connectDestination(QString providerId) {
    QPointer<BackupCardController> self(this);
    const Destination* destination = find(providerId);
    if (!destination)
        co_return;
    const Destination chosen = *destination;
    const std::shared_ptr<BackupController> controller = backup();
    const auto strings = texts();
    if (!chosen.needsToken) {
        // Every argument is named outside the co_await (GCC 12 mishandles temporaries there).
        const QString noToken;
        const bool connected = co_await controller->connect(chosen.providerId, noToken);
        if (!connected && self)
            self->toast(errorToast(strings->preferences.backup_icloud_unavailable()));
        co_return;
    }
    // The copy in the frame keeps the hook and what it captured alive while the dialog is open,
    // even if m_hooks goes with the card.
    const auto ask = m_hooks.askToken;
    if (!ask)
        co_return;
    const std::optional<QString> token = co_await ask(chosen.label);
    if (!token || token->trimmed().isEmpty() || !self)
        co_return;
    const QString trimmed = token->trimmed();
    const bool connected = co_await controller->connect(chosen.providerId, trimmed);
    if (!connected && self)
        self->toast(errorToast(strings->preferences.backup_connect_failed()));
}

QCoro::Task<void> BackupCardController::backupNow(QString providerId) {
    QPointer<BackupCardController> self(this);
    const Destination* destination = find(providerId);
    const QString label = destination ? destination->label : providerId;
    const std::shared_ptr<BackupController> controller = backup();
    const auto strings = texts();
    std::optional<ErrorInfo> failure;
    try {
        co_await controller->backupNow(providerId);
    } catch (...) {
        failure = failureOf(QStringLiteral("Backup to %1 failed").arg(providerId));
    }
    if (!self)
        co_return;
    self->toast(failure ? failureToast(strings->preferences.backup_failed_toast(), *failure)
                        : successToast(strings->preferences.backup_done_toast(label)));
}

// Finding no backup counts as a failure without a reason, an exception adds its own words, and a
// staged restore gives the info toast. Declining the question ends quietly.
QCoro::Task<void> BackupCardController::restoreLatest(QString providerId) {
    QPointer<BackupCardController> self(this);
    const Destination* destination = find(providerId);
    const QString label = destination ? destination->label : providerId;
    const std::shared_ptr<BackupController> controller = backup();
    const auto strings = texts();
    const auto confirm = m_hooks.confirmRestore;
    bool failed = false;
    std::optional<ErrorInfo> failure;
    try {
        // A restore replaces every local record at the next start: the user sees which backup first.
        const std::optional<BackupEntry> latest = co_await controller->latestBackup(providerId);
        if (!latest) {
            failed = true;
        } else {
            // Nothing is staged without an answer: if the card is gone or no question can be
            // asked, the restore ends here.
            if (!self || !confirm)
                co_return;
            const bool confirmed = co_await confirm(label, latest->createdAt);
            if (!confirmed)
                co_return;
            co_await controller->restoreBackup(providerId, *latest);
        }
    } catch (...) {
        failure = failureOf(QStringLiteral("Restore from %1 failed").arg(providerId));
    }
    if (!self)
        co_return;
    if (failure)
        self->toast(failureToast(strings->preferences.backup_restore_failed_toast(), *failure));
    else
        self->toast(failed ? errorToast(strings->preferences.backup_restore_failed_toast())
                           : infoToast(strings->preferences.backup_restore_toast()));
}

// Uses nothing of the card after its first line, so it can outlive it. The name hides
// QObject::disconnect inside this class; that one needs its QObject:: prefix.
QCoro::Task<void> BackupCardController::disconnect(QString providerId) {
    const std::shared_ptr<BackupController> controller = backup();
    co_await controller->disconnect(providerId);
}
