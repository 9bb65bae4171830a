#pragma once

#include "controllers/integrations/integrations_controller.h"

#include <QObject>

#include <exception>
#include <optional>
#include <vector>

// One opening of the dialog that chooses the Trello board or the GitHub repository of two-way sync.
// The candidates are read once while the service is connected and kept: opening the dialog again
// shows the same list without a new request.
class SyncTargetController : public QObject {
    Q_OBJECT
  public:
    enum class Kind { trello, github };

    struct Candidate {
        QString id;    // the board id / the repository's full name
        QString label; // the board's name / the full name
    };
    // The candidate list as its read model stands.
    struct Candidates {
        bool loading = false;
        std::optional<QString> error; // "Error: " and the failure's text
        std::vector<Candidate> items;
    };

    SyncTargetController(ProviderContainer& container, Kind kind, QObject* parent = nullptr);
    ~SyncTargetController() override;

    Kind kind() const { return m_kind; }
    Candidates candidates() const;
    // "trello-sync-target-<id>" / "github-sync-target-<full name>".
    QString rowKey(const Candidate& candidate) const;
    // Stores the choice without waiting (a failure is logged, not shown).
    void select(const Candidate& candidate);

  signals:
    void changed();

  private:
    ProviderContainer& m_container;
    Kind m_kind;
    std::vector<ProviderSubscription> m_subscriptions;
};

// "Error: " followed by the text of the failure.
QString candidateErrorText(std::exception_ptr error);
