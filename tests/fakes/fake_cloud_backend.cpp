/*
 * Answers each request from the injected failures first and from the in-memory backend when none
 * matches the path.
 */
#include "fakes/fake_cloud_backend.h"

FakeCloudBackend::FakeCloudBackend(std::shared_ptr<Clock> clock, QString publishableKey, quint16 port)
    : m_backend(std::move(clock), std::move(publishableKey)), m_server(port) {
    m_server.setFallback([this](const RecordedRequest& request) { return dispatch(request); });
    // The address comes from the server, so it can be passed on only once the server exists.
    m_backend.setPublicUrl(m_server.baseUrl());
}

void FakeCloudBackend::failPath(const QByteArray& path, int status, int times, const QByteArray& body) {
    m_failures.push_back({path, ScriptedResponse::json(status, body), times});
}

void FakeCloudBackend::dropPath(const QByteArray& path, int times) {
    m_failures.push_back({path, ScriptedResponse::dropped(), times});
}

ScriptedResponse FakeCloudBackend::dispatch(const RecordedRequest& request) {
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->path != request.path)
            continue;
        // Copied before the erase below, which destroys the entry. With `times` 2 the count goes
        // 2, 1, 0 and the third request reaches the backend; a negative count never runs down.
        ScriptedResponse response = it->response;
        if (it->remaining > 0 && --it->remaining == 0)
            m_failures.erase(it);
        return response;
    }
    return m_backend.handle(request);
}
