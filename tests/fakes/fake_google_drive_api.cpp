/*
 * Answers Drive requests from the `files` list inherited from FakeDriveApi. An upload is taken
 * apart by searching for fixed part headers, so it must match them byte for byte. The id given to
 * the stored file is what download and delete expect at the end of their path.
 */
#include "fakes/fake_google_drive_api.h"

namespace {

// Includes the two dashes that open every multipart delimiter line; the closing one adds two more
// at its end.
const QByteArray kBoundary = "--quarn_backup_boundary";
const QByteArray kMetadataHeader = "Content-Type: application/json; charset=UTF-8\r\n\r\n";
// The leading line break belongs to the delimiter, not to the metadata before it. `kBoundary` must
// stay defined above, since constants in a file are initialised in order.
const QByteArray kMediaHeader = "\r\n" + kBoundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
const QByteArray kClose = "\r\n" + kBoundary + "--";

} // namespace

FakeGoogleDriveApi::Json FakeGoogleDriveApi::fileJson(const File& file) {
    return Json{{"id", file.id.toStdString()},
                {"name", file.name.toStdString()},
                {"createdTime", file.created.toUtc().toIso8601().toStdString()},
                {"size", std::to_string(file.bytes.size())}};
}

FakeGoogleDriveApi::FakeGoogleDriveApi() {
    route("GET", "/drive/v3/about", [this](const RecordedRequest&) {
        Json user = Json::object();
        if (displayName)
            user["displayName"] = displayName->toStdString();
        if (emailAddress)
            user["emailAddress"] = emailAddress->toStdString();
        return json(200, Json{{"user", user}});
    });
    route("POST", "/upload/drive/v3/files", [this](const RecordedRequest& request) {
        const QByteArray& body = request.body;
        const qsizetype metaStart = body.indexOf(kMetadataHeader);
        const qsizetype mediaHeader = body.indexOf(kMediaHeader);
        // All four marks must be present before any offset is used; otherwise the client gets 400
        // and nothing is stored.
        if (!body.startsWith(kBoundary + "\r\n") || metaStart < 0 || mediaHeader < 0 ||
            !body.endsWith(kClose))
            return json(400, Json{{"error", "malformed multipart body"}});
        const qsizetype metaBegin = metaStart + kMetadataHeader.size();
        // Kept for the test to inspect; the file's name is read from it below.
        lastMetadata = Json::parse(body.mid(metaBegin, mediaHeader - metaBegin).toStdString());
        const qsizetype mediaBegin = mediaHeader + kMediaHeader.size();
        // What lies between the media header and the closing delimiter is the content, so line
        // breaks inside the file survive.
        const QByteArray bytes = body.mid(mediaBegin, body.size() - kClose.size() - mediaBegin);
        const QString name = QString::fromStdString(lastMetadata.value("name", std::string()));
        const File& file = store(name, uploaded(bytes), QStringLiteral("file-%1").arg(files.size() + 1));
        return json(200, fileJson(file));
    });
    route("GET", "/drive/v3/files", [this](const RecordedRequest&) {
        Json list = Json::array();
        for (const File& file : files)
            list.push_back(fileJson(file));
        // The whole list comes as one page, and the request's query is not looked at.
        return json(200, Json{{"files", list}});
    });
    routePrefix("GET", "/drive/v3/files/", [this](const RecordedRequest& request) {
        const File* file =
            findById(QString::fromUtf8(request.path.mid(QByteArray("/drive/v3/files/").size())));
        // The query must be exactly "alt=media"; asking for a file's metadata by id gets 404 too.
        if (!file || request.query != "alt=media")
            return json(404, Json{{"error", "not found"}});
        return ScriptedResponse{200, {{"Content-Type", "application/octet-stream"}}, file->bytes, false};
    });
    routePrefix("DELETE", "/drive/v3/files/", [this](const RecordedRequest& request) {
        const QString id = QString::fromUtf8(request.path.mid(QByteArray("/drive/v3/files/").size()));
        // Checked first so that deleting an unknown or already deleted id gives 404 instead of
        // 204.
        if (!findById(id))
            return json(404, Json{{"error", "not found"}});
        std::erase_if(files, [&](const File& f) { return f.id == id; });
        return ScriptedResponse{204, {}, {}, false};
    });
}
