#include "platform/offline/merged_writes.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The row of a whole-row upsert: its body's object, alone or as an array of one.
Json rowOf(const QByteArray& body) {
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_array() && json.size() == 1)
        json = json[0];
    return json.is_object() ? json : Json(Json::value_t::discarded);
}

bool isUpsert(const HttpRequest& request) {
    return request.method.compare("POST", Qt::CaseInsensitive) == 0;
}

bool isDelete(const HttpRequest& request) {
    return request.method.compare("DELETE", Qt::CaseInsensitive) == 0;
}

bool mergesDuplicates(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers)
        if (name.compare("Prefer", Qt::CaseInsensitive) == 0)
            return value.contains("resolution=merge-duplicates");
    return false;
}

// The id a delete names, when "id=eq.<id>" is its only condition; empty otherwise.
QString deletedId(const HttpRequest& request) {
    const QUrlQuery query(request.url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.front().first != QLatin1String("id") ||
        !items.front().second.startsWith(QLatin1String("eq.")))
        return {};
    return items.front().second.mid(3);
}

// The columns of an upsert's row, in order; none (empty) when it is not one that merges.
std::vector<std::string> upsertColumns(const HttpRequest& request) {
    if (QUrlQuery(request.url).queryItemValue(QStringLiteral("on_conflict")) != QLatin1String("id") ||
        !mergesDuplicates(request))
        return {};
    const Json row = rowOf(request.body);
    if (!row.is_object())
        return {};
    const auto id = row.find("id");
    if (id == row.end() || !(id->is_string() || id->is_number()))
        return {};
    std::vector<std::string> columns;
    for (const auto& [name, value] : row.items())
        columns.push_back(name);
    return columns;
}

// A value of an "in" list, quoted: a comma or a parenthesis in it stays part of it.
QString quoted(QString value) {
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

MergedWrites::Shape MergedWrites::shapeOf(const HttpRequest& request) {
    Shape shape;
    if (isDelete(request)) {
        shape.remove = true;
        shape.mergeable = !deletedId(request).isEmpty();
    } else if (isUpsert(request)) {
        shape.columns = upsertColumns(request);
        shape.mergeable = !shape.columns.empty();
    }
    return shape;
}

bool MergedWrites::mergeable(const HttpRequest& request) {
    return shapeOf(request).mergeable;
}

bool MergedWrites::joins(const HttpRequest& first, const HttpRequest& next) {
    return joins(first, shapeOf(first), next);
}

bool MergedWrites::joins(const HttpRequest& first, const Shape& firstShape, const HttpRequest& next) {
    if (!firstShape.mergeable || first.method.compare(next.method, Qt::CaseInsensitive) != 0 ||
        first.headers != next.headers || first.url.path() != next.url.path())
        return false;
    if (firstShape.remove)
        return !deletedId(next).isEmpty();
    // One array's rows must name the same columns: the backend writes each row's columns of the first.
    return first.url == next.url && upsertColumns(next) == firstShape.columns;
}

HttpRequest MergedWrites::merge(const std::vector<const HttpRequest*>& writes) {
    if (writes.empty())
        return {};
    HttpRequest merged = *writes.front();
    if (writes.size() == 1)
        return merged;
    if (isDelete(merged)) {
        QStringList ids;
        for (const HttpRequest* write : writes)
            ids << quoted(deletedId(*write));
        const QString list = QStringLiteral("in.(") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
        merged.url.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(list)),
                            QUrl::StrictMode);
        return merged;
    }
    Json rows = Json::array();
    for (const HttpRequest* write : writes)
        rows.push_back(rowOf(write->body));
    merged.body = QByteArray::fromStdString(rows.dump());
    return merged;
}
