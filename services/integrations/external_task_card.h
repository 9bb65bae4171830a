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
};
