#pragma once

#include "fakes/await_task.h"
#include "fakes/fake_tracker_apis.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "services/integrations/import_service.h"
#include "services/integrations/jira_service.h"
#include "services/integrations/teams_service.h"

#include <ostream>

inline void PrintTo(const ExternalTaskCard& card, std::ostream* out) {
    *out << "{" << card.id.toStdString() << ", " << card.provider.toStdString() << ", \""
         << card.title.toStdString() << "\", " << (card.description ? card.description->toStdString() : "-")
         << ", " << (card.context ? card.context->toStdString() : "-") << "}";
}

// The import services over in-memory stores, talking to the fake APIs.
struct ImportServiceFixture {
    FakeTrackerApis apis;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<TokenStore> tokens = std::make_shared<TokenStore>(credentials, preferences);
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();

    template <class Service> std::shared_ptr<Service> make() {
        return std::make_shared<Service>(preferences, tokens, http, apis.base());
    }
    std::shared_ptr<JiraService> jira() { return std::make_shared<JiraService>(preferences, tokens, http); }
    std::shared_ptr<TeamsService> teams() {
        return std::make_shared<TeamsService>(preferences, tokens, clock, http, apis.microsoft(),
                                              FakeTrackerApis::kTeamsClientId);
    }
    QString jiraSite() const { return apis.base().toString(); }

    // Where an entry is kept now: "credentials", "preferences" or "" (nowhere).
    QString whereIs(const QString& key) const {
        if (credentials->cached(key))
            return QStringLiteral("credentials");
        return preferences->containsKey(key) ? QStringLiteral("preferences") : QString();
    }

    template <class T> static TaskImportException importFailure(QCoro::Task<T> task) {
        try {
            awaitTask(std::move(task));
        } catch (const TaskImportException& e) {
            return e;
        }
        throw std::runtime_error("no TaskImportException");
    }
};
