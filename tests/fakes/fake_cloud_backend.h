#pragma once

#include "fakes/fake_http_server.h"
#include "platform/async/clock.h"
#include "tools/local_cloud/local_cloud_backend.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

// The local cloud backend (in memory) on 127.0.0.1 for the tests, with a log of every request and
// failures injected per path. Time comes from the given clock, so tokens expire under a ManualClock.
class FakeCloudBackend {
  public:
    static inline const QString kPublishableKey = QStringLiteral("sb_publishable_fake-test-key");

    using FunctionHandler = LocalCloudBackend::FunctionHandler;

    explicit FakeCloudBackend(std::shared_ptr<Clock> clock, QString publishableKey = kPublishableKey,
                              quint16 port = 0);

    QString baseUrl() const { return m_server.baseUrl(); }
    quint16 port() const { return m_server.port(); }
    bool isListening() const { return m_server.port() != 0; }
    const QString& publishableKey() const { return m_backend.publishableKey(); }

    // --- request log
    const std::vector<RecordedRequest>& requests() const { return m_server.requests(); }
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QByteArray& path) const {
        return m_server.requestsTo(method, path);
    }
    void clearRequests() { m_server.clearRequests(); }

    // --- accounts
    QString addUser(const QString& email, const QString& password) {
        return m_backend.addUser(email, password);
    }
    void setAutoConfirm(bool autoConfirm) { m_backend.setAutoConfirm(autoConfirm); }
    void setAccessTokenLifetime(std::int64_t seconds) { m_backend.setAccessTokenLifetime(seconds); }
    void setOAuthEmail(const QString& email) { m_backend.setOAuthEmail(email); }
    int refreshCount() const { return m_backend.refreshCount(); }
    const std::vector<QString>& recoveryEmails() const { return m_backend.recoveryEmails(); }
    std::optional<QString> userIdForEmail(const QString& email) const {
        return m_backend.userIdForEmail(email);
    }
    std::optional<QString> userForAccessToken(const QString& token) const {
        return m_backend.userForAccessToken(token);
    }
    nlohmann::ordered_json issueSession(const QString& userId) { return m_backend.issueSession(userId); }
    // Mails of sign-ups that wait for confirmation and of password resets; their links lead here.
    const std::vector<LocalCloudBackend::Mail>& sentMails() const { return m_backend.sentMails(); }
    void setMailLinkLifetime(std::int64_t seconds) { m_backend.setMailLinkLifetime(seconds); }

    // --- tables and functions
    LocalRestTables& tables() { return m_backend.tables(); }
    void onFunction(const QString& name, FunctionHandler handler) {
        m_backend.onFunction(name, std::move(handler));
    }

    // --- failure injection, by path without the query; `times` < 0 means for ever
    void failPath(const QByteArray& path, int status, int times = -1,
                  const QByteArray& body = R"({"message":"injected failure"})");
    void dropPath(const QByteArray& path, int times = -1);
    void clearFailures() { m_failures.clear(); }

  private:
    struct Failure {
        QByteArray path;
        ScriptedResponse response;
        int remaining;
    };
    ScriptedResponse dispatch(const RecordedRequest& request);

    LocalCloudBackend m_backend;
    FakeHttpServer m_server;
    std::vector<Failure> m_failures;
};
