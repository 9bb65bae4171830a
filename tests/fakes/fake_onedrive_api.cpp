/*
 * Registers one handler per kind of request in the constructor, and they all work on the shared
 * `files` list, so an upload shows at once in the listing, the content route and delete. Reading
 * content takes two requests: the items route checks the id and answers with a redirect, and the
 * download route then sends the bytes. The handlers capture `this` and read the members at each
 * request, so a test can change them between calls, and the object has to stay at its address
 * while the server can call them.
 */
#include "fakes/fake_onedrive_api.h"

namespace {

const QByteArray kUploadPrefix = "/v1.0/me/drive/special/approot:/";
const QByteArray kItemsPrefix = "/v1.0/me/drive/items/";
const QByteArray kDownloadPrefix = "/download/";

} // namespace

FakeOneDriveApi::Json FakeOneDriveApi::itemJson(const File& file) const {
    Json item{{"id", file.id.toStdString()}, {"name", file.name.toStdString()}};
    const std::string time = file.created.toUtc().toIso8601().toStdString();
    // Both times come from `file.created`, so an item never shows a modification later than its
    // creation.
    if (!onlyModifiedTimes)
        item["createdDateTime"] = time;
    item["lastModifiedDateTime"] = time;
    item["size"] = file.bytes.size();
    item["file"] = Json{{"mimeType", "application/octet-stream"}};
    return item;
}

FakeOneDriveApi::FakeOneDriveApi() {
    route("GET", "/v1.0/me", [this](const RecordedRequest&) {
        Json me{{"id", "user-1"}};
        if (displayName)
            me["displayName"] = displayName->toStdString();
        if (userPrincipalName)
            me["userPrincipalName"] = userPrincipalName->toStdString();
        return json(200, me);
    });
    routePrefix("PUT", kUploadPrefix, [this](const RecordedRequest& request) {
        const QByteArray rest = request.path.mid(kUploadPrefix.size());
        if (!rest.endsWith(":/content"))
            return json(400, Json{{"error", "bad path"}});
        // Cuts the prefix and the ":/content" suffix: "a.json:/content" is stored as "a.json".
        const QString name = QString::fromUtf8(rest.left(rest.size() - QByteArray(":/content").size()));
        // Looked up before store() runs; afterwards the name would be found in either case and the
        // 201 for a new item would be lost.
        const bool existed = findByName(name) != nullptr;
        const File& file =
            store(name, uploaded(request.body), QStringLiteral("ITEM!%1").arg(files.size() + 1));
        return json(existed ? 200 : 201, itemJson(file));
    });
    route("GET", "/v1.0/me/drive/special/approot/children", [this](const RecordedRequest&) {
        // Deleting the last file brings the 404 back, as only the current contents count.
        if (files.empty() && extraItems.empty())
            return json(404, Json{{"error", Json{{"code", "itemNotFound"}}}});
        Json value = Json::array();
        for (const Json& extra : extraItems)
            value.push_back(extra);
        for (const File& file : files)
            value.push_back(itemJson(file));
        return json(200, Json{{"value", value}});
    });
    routePrefix("GET", kItemsPrefix, [this](const RecordedRequest& request) {
        const QByteArray rest = request.path.mid(kItemsPrefix.size());
        // The id is the text before the slash, decoded for the lookup: "ITEM%211/content" gives
        // "ITEM!1". The redirect below passes on the still encoded text, which the download route
        // decodes itself.
        const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(rest.left(rest.indexOf('/'))));
        if (!rest.endsWith("/content") || !findById(id))
            return json(404, Json{{"error", Json{{"code", "itemNotFound"}}}});
        return ScriptedResponse{
            302,
            {{"Location", baseUrl().toUtf8() + kDownloadPrefix + rest.left(rest.indexOf('/'))}},
            {},
            false};
    });
    routeOpenPrefix("GET", kDownloadPrefix, [this](const RecordedRequest& request) {
        const File* file = findById(
            QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(kDownloadPrefix.size()))));
        return file
                   ? ScriptedResponse{200, {{"Content-Type", "application/octet-stream"}}, file->bytes, false}
                   : ScriptedResponse{404, {}, "gone", false};
    });
    routePrefix("DELETE", kItemsPrefix, [this](const RecordedRequest& request) {
        const QString id =
            QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(kItemsPrefix.size())));
        // A second delete of the same id ends here, since the first one removed the file.
        if (!findById(id))
            return json(404, Json{{"error", Json{{"code", "itemNotFound"}}}});
        std::erase_if(files, [&](const File& f) { return f.id == id; });
        return ScriptedResponse{204, {}, {}, false};
    });
}
