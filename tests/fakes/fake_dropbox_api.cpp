/*
 * Registers one handler per Dropbox call, and they all work on the `files` list inherited from
 * FakeDriveApi. An upload stores a file under its lower-cased path as the id, and download and
 * delete find it again by that id. Metadata calls take their arguments from the Dropbox-API-Arg
 * header or the JSON body, depending on the endpoint.
 */
#include "fakes/fake_dropbox_api.h"

namespace {

QString argPath(const RecordedRequest& request) {
    const auto arg =
        FakeDriveApi::Json::parse(request.header("Dropbox-API-Arg").value_or("{}").toStdString());
    return QString::fromStdString(arg.value("path", std::string()));
}

ScriptedResponse notFound() {
    return ScriptedResponse::json(409, R"({"error_summary":"path/not_found/"})");
}

} // namespace

FakeDropboxApi::Json FakeDropboxApi::fileJson(const File& file) {
    // The first 19 characters keep the time to the second, as in 2026-03-02T08:00:00, and the "Z"
    // then replaces the cut fraction and zone.
    return Json{{".tag", "file"},
                {"name", file.name.toStdString()},
                {"path_lower", file.id.toStdString()},
                {"path_display", file.id.toStdString()},
                {"server_modified", file.created.toUtc().toIso8601().left(19).toStdString() + "Z"},
                {"size", file.bytes.size()}};
}

FakeDropboxApi::FakeDropboxApi() {
    route("POST", "/2/users/get_current_account", [this](const RecordedRequest&) {
        Json account{{"account_id", "dbid:1"}};
        if (displayName)
            account["name"] = Json{{"display_name", displayName->toStdString()}};
        return json(200, account);
    });
    route("POST", "/2/files/upload", [this](const RecordedRequest& request) {
        const QString path = argPath(request);
        const QString name = path.section(QLatin1Char('/'), -1);
        // "/Backups/A.db" is stored with the name "A.db" and the id "/backups/a.db".
        return json(200, fileJson(store(name, uploaded(request.body), path.toLower())));
    });
    route("POST", "/2/files/list_folder", [this](const RecordedRequest&) {
        // This looks at the present contents, so deleting the last file brings the 409 back.
        if (files.empty() && extraEntries.empty())
            return notFound();
        Json entries = Json::array();
        for (const Json& extra : extraEntries)
            entries.push_back(extra);
        for (const File& file : files)
            entries.push_back(fileJson(file));
        return json(200, Json{{"entries", entries}, {"cursor", "c1"}, {"has_more", false}});
    });
    route("POST", "/2/files/download", [this](const RecordedRequest& request) {
        const File* file = findById(argPath(request));
        return file
                   ? ScriptedResponse{200, {{"Content-Type", "application/octet-stream"}}, file->bytes, false}
                   : notFound();
    });
    route("POST", "/2/files/delete_v2", [this](const RecordedRequest& request) {
        const auto path =
            QString::fromStdString(Json::parse(request.body.toStdString()).value("path", std::string()));
        const File* file = findById(path);
        if (!file)
            return notFound();
        // Built before the erase, which removes the entry that `file` was looked up from.
        const Json metadata = fileJson(*file);
        std::erase_if(files, [&](const File& f) { return f.id == path; });
        return json(200, Json{{"metadata", metadata}});
    });
}
