#pragma once

#include <QString>

#include <vector>

// The tiles of the integrations screen, in the order the screen lists them.
enum class IntegrationTile {
    googleCalendar,
    appleCalendar,
    outlookCalendar,
    trello,
    github,
    asana,
    monday,
    jira,
    linear,
    todoist,
    notion,
    slack,
    teams,
    gmail,
};

// Every tile in screen order, with whether it is built at all: the Outlook Calendar and Teams tiles
// only while the Microsoft switch is on.
std::vector<IntegrationTile> integrationTiles(bool showMicrosoft);

// The word that begins the tile's control names ("asana", "google-calendar").
QString tileControlWord(IntegrationTile tile);
// The word that begins the tile's text keys ("asana", "google_calendar").
QString tileTextWord(IntegrationTile tile);

struct IntegrationTileEntry {
    IntegrationTile tile;
    bool connected = false;
};

// The tiles split into the connected ones and the available ones, each in the order given.
struct IntegrationSections {
    std::vector<IntegrationTile> connected;
    std::vector<IntegrationTile> available;
};
IntegrationSections splitIntegrationTiles(const std::vector<IntegrationTileEntry>& entries);
