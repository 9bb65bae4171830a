/*
 * Routes requests to handlers and keeps the uploaded files in memory. Guarded requests meet a
 * forced answer first, then the token check, then the handler. Prefix routes are tried in the
 * order they were added, and the first match answers.
 */
#include "fakes/fake_drive_api.h"

FakeDriveApi::FakeDriveApi() {
    m_server.setFallback([this](const RecordedRequest& request) {
        for (const PrefixRoute& route : m_prefixRoutes)
            if (request.method == route.method && request.path.startsWith(route.prefix))
                return route.open ? route.handler(request) : guarded(request, route.handler);
        return ScriptedResponse{404, {}, "not found", false};
    });
}

// The pointer leads into `files`, so it holds only until the vector grows or loses entries.
FakeDriveApi::File* FakeDriveApi::findById(const QString& id) {
    for (File& file : files)
        if (file.id == id)
            return &file;
    return nullptr;
}

FakeDriveApi::File* FakeDriveApi::findByName(const QString& name) {
    for (File& file : files)
        if (file.name == name && !file.folder)
            return &file;
    return nullptr;
}

// A file already there keeps its old id; `id` counts only for a new one. Folders are not matched,
// so a folder of the same name stays beside the new file.
FakeDriveApi::File& FakeDriveApi::store(const QString& name, QByteArray bytes, const QString& id) {
    File* file = findByName(name);
    if (!file) {
        files.push_back(File{id, name, {}, {}, false});
        file = &files.back();
    }
    file->bytes = std::move(bytes);
    file->created = nextTime;
    // Moves on with each store, replacements included: from 14:00:00 the second store gets
    // 14:00:01.
    nextTime = nextTime.addSeconds(1);
    return *file;
}

void FakeDriveApi::route(const QByteArray& method, const QByteArray& path, Handler handler) {
    m_server.onHandler(method, path,
                       [this, handler](const RecordedRequest& request) { return guarded(request, handler); });
}

void FakeDriveApi::routePrefix(const QByteArray& method, const QByteArray& prefix, Handler handler) {
    m_prefixRoutes.push_back({method, prefix, std::move(handler), false});
}

void FakeDriveApi::routeOpenPrefix(const QByteArray& method, const QByteArray& prefix, Handler handler) {
    m_prefixRoutes.push_back({method, prefix, std::move(handler), true});
}

ScriptedResponse FakeDriveApi::guarded(const RecordedRequest& request, const Handler& handler) {
    // Looked up before the token, so a forced answer also comes back after the token was revoked.
    if (const auto it = m_forced.find(request.method + ' ' + request.path); it != m_forced.end())
        return it->second;
    if (!m_tokenValid || request.header("Authorization") != "Bearer " + kToken.toUtf8())
        return json(401, Json{{"error", "invalid_access_token"}});
    return handler(request);
}
