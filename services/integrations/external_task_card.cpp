/*
 * Turns one decoded JSON item of an outside service into an ExternalTaskCard, with one function
 * for each service and no state kept between calls. The Gmail function fills its card by itself.
 * The others pick out their texts and hand them to card(), where an absent title becomes the empty
 * text and an empty description or context becomes absent. A new service should go through card()
 * too, so that these rules hold for it.
 */
#include "services/integrations/external_task_card.h"

#include "services/integrations/net/api_client.h"

// Only the first header named exactly "Subject" counts, because the search stops there even when
// that header has no value. With an empty subject and the snippet "Hi", both the title and the
// description are "Hi".
ExternalTaskCard ExternalTaskCard::fromGmailJson(const nlohmann::ordered_json& message) {
    std::optional<QString> subject;
    const auto payload = message.find("payload");
    if (payload != message.end() && payload->is_object()) {
        const auto headers = payload->find("headers");
        // Looping over a JSON object would visit its values, so anything but an array is skipped
        // and the title falls back to the snippet.
        if (headers != payload->end() && headers->is_array()) {
            for (const auto& header : *headers) {
                // An absent name compares unequal to a present text, so a header without a name is
                // passed over and needs no check of its own.
                if (ApiJson::text(header, "name") == QStringLiteral("Subject")) {
                    subject = ApiJson::text(header, "value");
                    break;
                }
            }
        }
    }
    const std::optional<QString> snippet = ApiJson::text(message, "snippet");
    ExternalTaskCard card;
    card.id = ApiJson::requiredText(message, "id", QStringLiteral("Gmail message"));
    card.provider = QStringLiteral("gmail");
    card.title = subject && !subject->isEmpty() ? *subject : snippet.value_or(QString());
    if (snippet && !snippet->isEmpty())
        card.description = snippet;
    return card;
}

namespace {

using Json = nlohmann::ordered_json;

const QString kSeparator = QStringLiteral(" \u00b7 ");

std::optional<QString> nonEmpty(std::optional<QString> text) {
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Empty parts are dropped before joining, so no separator is left hanging: "A", "" and "B" give "A
// · B", while "" and "B" give "B". When nothing remains the result is absent, not an empty text.
std::optional<QString> joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(kSeparator));
}

// A nested object that counts as empty when it is missing.
Json objectAt(const Json& item, const char* key) {
    // The object is returned by value, so a caller may loop directly over the result: the
    // range-for keeps that temporary alive until the loop ends.
    const std::optional<Json> value = ApiJson::at(item, {key});
    return value && value->is_object() ? *value : Json::object();
}

// The common last step of every service but Gmail. The id is taken as it comes, so a caller that
// needs a non-empty or composed id must see to it before the call.
ExternalTaskCard card(QString id, const char* provider, std::optional<QString> title,
                      std::optional<QString> description, std::optional<QString> context) {
    ExternalTaskCard out;
    out.id = std::move(id);
    out.provider = QString::fromLatin1(provider);
    out.title = title.value_or(QString());
    out.description = nonEmpty(std::move(description));
    out.context = nonEmpty(std::move(context));
    return out;
}

QString requiredId(const Json& item, const char* what) {
    return ApiJson::requiredText(item, "id", QString::fromLatin1(what));
}

} // namespace

// Asana keeps its id under "gid", so requiredId(), which reads "id", does not fit here. A project
// without a name becomes an empty text that joined() drops: "Home", a nameless one and "Work" give
// "Home · Work".
ExternalTaskCard ExternalTaskCard::fromAsanaJson(const Json& task) {
    QStringList projects;
    for (const Json& project : ApiJson::array(task, "projects", QStringLiteral("Asana task")))
        projects << ApiJson::text(project, "name").value_or(QString());
    return card(ApiJson::requiredText(task, "gid", QStringLiteral("Asana task")), "asana",
                ApiJson::text(task, "name"), ApiJson::text(task, "notes"), joined(projects));
}

// The id has two forms. Repository "octo/app" with number 12 gives "octo/app#12"; when either is
// missing, the issue's own numeric "id" is used, so 987 gives "987". Code that reads the id back
// must accept both.
ExternalTaskCard ExternalTaskCard::fromGithubJson(const Json& issue) {
    const std::optional<QString> repository = ApiJson::textAt(issue, {"repository", "full_name"});
    const std::optional<Json> number = ApiJson::at(issue, {"number"});
    QString id;
    // The number must be a JSON integer; a fraction or a text counts as missing and leads to the
    // fallback.
    if (repository && number && number->is_number_integer()) {
        id = *repository + QLatin1Char('#') + QString::number(number->get<qint64>());
    } else {
        const std::optional<Json> numericId = ApiJson::at(issue, {"id"});
        if (!numericId || !numericId->is_number_integer())
            throw ApiFormatError("GitHub issue: \"id\" is missing or not a number");
        id = QString::number(numericId->get<qint64>());
    }
    return card(id, "github", ApiJson::text(issue, "title"), ApiJson::text(issue, "body"), repository);
}

ExternalTaskCard ExternalTaskCard::fromJiraJson(const Json& issue) {
    // Missing "fields" read as an empty object, so such an issue still gives a card, with an empty
    // title and neither description nor context. Only the id is required.
    const Json fields = objectAt(issue, "fields");
    // A rich-text document (Atlassian's document format) is no plain description.
    return card(requiredId(issue, "Jira issue"), "jira", ApiJson::text(fields, "summary"),
                ApiJson::text(fields, "description"), ApiJson::textAt(fields, {"project", "name"}));
}

ExternalTaskCard ExternalTaskCard::fromLinearJson(const Json& issue) {
    return card(requiredId(issue, "Linear issue"), "linear", ApiJson::text(issue, "title"),
                ApiJson::text(issue, "description"), ApiJson::textAt(issue, {"team", "name"}));
}

ExternalTaskCard ExternalTaskCard::fromMondayJson(const Json& item, const QString& boardName) {
    return card(requiredId(item, "Monday item"), "monday", ApiJson::text(item, "name"), std::nullopt,
                boardName);
}

// The title is found by the property's type, not by its key, since each Notion database names its
// title column freely. Looping over the JSON object visits the property values, which is all this
// needs.
ExternalTaskCard ExternalTaskCard::fromNotionJson(const Json& page, const QString& databaseTitle) {
    std::optional<QString> title;
    for (const Json& property : objectAt(page, "properties")) {
        if (ApiJson::text(property, "type") != QStringLiteral("title"))
            continue;
        // Declared inside the loop, so each title property starts afresh. Notion splits a title
        // into styled runs, which are put together without a separator: "Buy " and "milk" give
        // "Buy milk".
        QString text; // the last title property wins
        for (const Json& part : ApiJson::array(property, "title", QStringLiteral("Notion page")))
            text += ApiJson::text(part, "plain_text").value_or(QString());
        title = text;
    }
    return card(requiredId(page, "Notion page"), "notion", title, std::nullopt, databaseTitle);
}

// A Slack timestamp identifies a message only within its channel, so the id holds both: channel
// "C1" and "ts" "17.5" give "C1:17.5". If both are missing the id is ":".
ExternalTaskCard ExternalTaskCard::fromSlackJson(const Json& item, const QString& channelName) {
    const Json message = objectAt(item, "message");
    const QString id = ApiJson::text(item, "channel").value_or(QString()) + QLatin1Char(':') +
                       ApiJson::text(message, "ts").value_or(QString());
    // The empty name has to be caught before the "#" is added: a lone "#" is not empty, and card()
    // would keep it as the context.
    const std::optional<QString> context =
        channelName.isEmpty() ? std::nullopt : std::optional<QString>(QLatin1Char('#') + channelName);
    return card(id, "slack", ApiJson::text(message, "text"), std::nullopt, context);
}

ExternalTaskCard ExternalTaskCard::fromTeamsChatJson(const Json& chat) {
    // card() has already turned an empty topic into an absent context, so the check below covers a
    // missing and an empty topic alike. The writer's name is set after card() and so does not pass
    // through its empty-text rule.
    ExternalTaskCard out = card(requiredId(chat, "Teams chat"), "teams",
                                ApiJson::textAt(chat, {"lastMessagePreview", "body", "content"}),
                                std::nullopt, ApiJson::text(chat, "topic"));
    // Without a topic the chat is named after whoever wrote last, even when that name is empty.
    if (!out.context)
        out.context = ApiJson::textAt(chat, {"lastMessagePreview", "from", "user", "displayName"});
    return out;
}

ExternalTaskCard ExternalTaskCard::fromTodoistJson(const Json& task, const QString& projectName) {
    return card(requiredId(task, "Todoist task"), "todoist", ApiJson::text(task, "content"),
                ApiJson::text(task, "description"), projectName);
}

// Board and list are joined in that order: "Home" and "Doing" give "Home · Doing". With only one
// of them known, the context is that name alone.
ExternalTaskCard ExternalTaskCard::fromTrelloJson(const Json& trelloCard) {
    const QStringList places{ApiJson::textAt(trelloCard, {"board", "name"}).value_or(QString()),
                             ApiJson::textAt(trelloCard, {"list", "name"}).value_or(QString())};
    return card(requiredId(trelloCard, "Trello card"), "trello", ApiJson::text(trelloCard, "name"),
                ApiJson::text(trelloCard, "desc"), joined(places));
}
