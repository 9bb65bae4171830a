#include "controllers/integrations/integration_tile.h"

std::vector<IntegrationTile> integrationTiles(bool showMicrosoft) {
    using T = IntegrationTile;
    std::vector<IntegrationTile> tiles;
    for (T tile : {T::googleCalendar, T::appleCalendar, T::outlookCalendar, T::trello, T::github, T::asana,
                   T::monday, T::jira, T::linear, T::todoist, T::notion, T::slack, T::teams, T::gmail})
        if (showMicrosoft || (tile != T::outlookCalendar && tile != T::teams))
            tiles.push_back(tile);
    return tiles;
}

QString tileTextWord(IntegrationTile tile) {
    switch (tile) {
    case IntegrationTile::googleCalendar:
        return QStringLiteral("google_calendar");
    case IntegrationTile::appleCalendar:
        return QStringLiteral("apple_calendar");
    case IntegrationTile::outlookCalendar:
        return QStringLiteral("outlook_calendar");
    case IntegrationTile::trello:
        return QStringLiteral("trello");
    case IntegrationTile::github:
        return QStringLiteral("github");
    case IntegrationTile::asana:
        return QStringLiteral("asana");
    case IntegrationTile::monday:
        return QStringLiteral("monday");
    case IntegrationTile::jira:
        return QStringLiteral("jira");
    case IntegrationTile::linear:
        return QStringLiteral("linear");
    case IntegrationTile::todoist:
        return QStringLiteral("todoist");
    case IntegrationTile::notion:
        return QStringLiteral("notion");
    case IntegrationTile::slack:
        return QStringLiteral("slack");
    case IntegrationTile::teams:
        return QStringLiteral("teams");
    case IntegrationTile::gmail:
        break;
    }
    return QStringLiteral("gmail");
}

QString tileControlWord(IntegrationTile tile) {
    return tileTextWord(tile).replace(QLatin1Char('_'), QLatin1Char('-'));
}

IntegrationSections splitIntegrationTiles(const std::vector<IntegrationTileEntry>& entries) {
    IntegrationSections sections;
    for (const IntegrationTileEntry& entry : entries)
        (entry.connected ? sections.connected : sections.available).push_back(entry.tile);
    return sections;
}
