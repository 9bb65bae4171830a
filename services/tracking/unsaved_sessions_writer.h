#pragma once

#include "models/app_session.h"
#include "services/tracking/unsaved_sessions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AppRepository;

// Writes kept sessions back into the records a batch at a time (what UnsavedSessions::saveWith calls);
// under cloud sync each batch owes the cloud its sessions in its own transaction, and they are handed to
// the queue while their user is signed in (else at that account's next sign-in).
class UnsavedSessionsWriter : public QObject {
  public:
    struct Dependencies {
        AppRepository& repository;
        std::function<std::optional<QString>()> currentUserId;
        std::function<bool()> disposed; // the tracker was ended: nothing more is written or sent
    };

    explicit UnsavedSessionsWriter(Dependencies dependencies);

    // Writes kept sessions in one transaction; a later stored form is left as it is.
    QCoro::Task<UnsavedSessions::BatchOutcome> storeBatch(std::vector<AppSession> batch);

  private:
    void handOver(const std::vector<AppSession>& sessions);

    Dependencies m_deps;
};
