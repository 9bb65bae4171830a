#pragma once

#include "models/app_session.h"
#include "services/tracking/unsaved_sessions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class AppRepository;

// Writes kept sessions back into the records a batch at a time (what UnsavedSessions::saveWith calls),
// then sends the written ones to the cloud one by one behind the write-back, each only while its user
// is signed in.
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
    // Sends the written-back sessions to the cloud one by one, behind the write-back.
    void pushLater(const std::vector<AppSession>& sessions);
    QCoro::Task<void> pushBacklog();

    Dependencies m_deps;
    std::deque<AppSession> m_cloudBacklog; // written back, not sent yet
    bool m_pushingBacklog = false;
};
