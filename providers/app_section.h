#pragma once

// The main window's sections that other parts of the program can ask the dashboard shell to open.
enum class AppSection { reports, categories, calendar, settings, integrations, preferences };
