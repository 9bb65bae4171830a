#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// An item of an outside service (task, issue, card, message) that the user can import as a
// backlog task. `id` and `provider` together identify the item; an imported task keeps them
// as its `externalEventId` and `externalProvider`.
struct ExternalTaskCard {
    QString id;
    QString provider;                     // the service's provider id, such as "asana" or "gmail"
    QString title;                        // the empty text when the service gives none
    std::optional<QString> description{}; // becomes the task's notes
    std::optional<QString> context{};     // where the item lives, such as "Board · List"

    // A Gmail message in metadata form: the title is the exact "Subject" header when it is not
    // empty, else the snippet (else empty); the description is the snippet when not empty. A
    // message without an "id" text throws ApiFormatError.
    static ExternalTaskCard fromGmailJson(const nlohmann::ordered_json& message);

    // The items of the task import sources. Each reads one decoded item (and, where given, the name
    // of the project, board, database or channel it lives in, empty when unknown). A title that is
    // absent is the empty text; an empty description or context is absent. An item without its id
    // throws ApiFormatError, except a Slack item, whose id halves fall back to empty texts.
    static ExternalTaskCard fromAsanaJson(const nlohmann::ordered_json& task);
    static ExternalTaskCard fromGithubJson(const nlohmann::ordered_json& issue);
    static ExternalTaskCard fromJiraJson(const nlohmann::ordered_json& issue);
    static ExternalTaskCard fromLinearJson(const nlohmann::ordered_json& issue);
    static ExternalTaskCard fromMondayJson(const nlohmann::ordered_json& item, const QString& boardName);
    static ExternalTaskCard fromNotionJson(const nlohmann::ordered_json& page, const QString& databaseTitle);
    static ExternalTaskCard fromSlackJson(const nlohmann::ordered_json& item, const QString& channelName);
    static ExternalTaskCard fromTeamsChatJson(const nlohmann::ordered_json& chat);
    static ExternalTaskCard fromTodoistJson(const nlohmann::ordered_json& task, const QString& projectName);
    static ExternalTaskCard fromTrelloJson(const nlohmann::ordered_json& card);

    friend bool operator==(const ExternalTaskCard&, const ExternalTaskCard&) = default;
};
