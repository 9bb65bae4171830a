#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/http_sender.h"
#include "platform/credentials/credential_store.h"
#include "platform/prefs/preferences_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class RecordsDatabaseUnusable;

// What `AppRepository::configure` takes from the process besides the backend's key and
// URL. The entry routine sets these once, before the first configure, and hands the same
// preferences store to the rest of the application; a member left empty gets the
// application's default at the first configure (the preferences file, the OS credential
// store, the system clock, Qt timers, a plain network client).
struct RepositoryDependencies {
    std::shared_ptr<PreferencesStore> preferences;
    // Where the cloud session is kept between runs.
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<TimerFactory> timers;
    // A fresh inner HTTP client for the queue of each configure.
    std::function<std::shared_ptr<HttpSender>()> newHttpSender;
    // The integrity check of the records file at a path (RecordsDatabaseCheck::check when empty). It
    // runs beside the start-up; local writes wait for it.
    std::function<QCoro::Task<void>(QString path)> checkRecords;
    // Told when that check fails after configure has returned: the repository is withdrawn by then and
    // nothing was written to the file.
    std::function<void(const RecordsDatabaseUnusable& problem)> onRecordsProblem;
};
