#pragma once

#include <QString>

#include <optional>

// A Trello board that two-way sync can write to.
struct TrelloBoard {
    std::optional<QString> firstListId{}; // the board's first open list; none when it has no open list
    QString id;
    QString name;

    friend bool operator==(const TrelloBoard&, const TrelloBoard&) = default;
};
