#pragma once

#include "controllers/screen_toast.h"
#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif
#include "models/date_time.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackupController;
struct ErrorInfo;
class Translations;

// The backup destinations card of the preferences screen: its four rows drawn from the backup
// controller's state, and the rows' actions with their dialogs and toasts. Toasts are shown only while
// this controller (its screen) exists; the work itself always runs to its end.
class BackupCardController : public QObject {
    Q_OBJECT
  public:
    struct Destination {
        QString providerId;
        QString label; // fixed, not translated
        bool needsToken;
    };
    // Dropbox, OneDrive, Google Drive and iCloud Drive, in the order of the card.
    static const std::vector<Destination>& destinations();

    // What one row shows.
    struct Row {
        QString subtitle;                  // the account name, "Connected" or "Not connected"
        std::optional<QString> lastBackup; // "Last backup: …", only when connected and known
        bool busy = false;
        bool connected = false;
    };

    struct Hooks {
        ToastPresenter toast;
        // The token dialog for a destination label: the trimmed text, none when dismissed.
        std::function<QCoro::Task<std::optional<QString>>(QString label)> askToken;
        // The question before a restore, naming the backup's date: true only when confirmed.
        std::function<QCoro::Task<bool>(QString label, DateTime backupTime)> confirmRestore;
        std::function<std::shared_ptr<const Translations>()> translations; // the current locale's when unset
        // The interface language for dates; the current locale's when unset.
        std::function<QString()> languageCode;
    };

    BackupCardController(ProviderContainer& container, Hooks hooks, QObject* parent = nullptr);

    Row row(const QString& providerId) const;

    QCoro::Task<void> connectDestination(QString providerId);
    QCoro::Task<void> backupNow(QString providerId);
    // Finds the newest backup, asks before staging it, then stages it for the next start.
    QCoro::Task<void> restoreLatest(QString providerId);
    QCoro::Task<void> disconnect(QString providerId);

    // "<medium date> <hour:minute>" in the interface language.
    static QString formatBackupTime(const DateTime& time, const QString& languageCode);

  signals:
    // A destination's state changed: redraw the rows.
    void changed();

  private:
    std::shared_ptr<const Translations> texts() const;
    std::shared_ptr<BackupController> backup() const;
    void toast(ToastRequest request) const;
    static const Destination* find(const QString& providerId);
    // Inside a catch block: logs the failure under `what` and gives it.
    static ErrorInfo failureOf(const QString& what);
    static ToastRequest failureToast(const QString& text, const ErrorInfo& failure);

    ProviderContainer& m_container;
    Hooks m_hooks;
    ProviderSubscription m_subscription;
};
