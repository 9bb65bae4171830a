#pragma once

#include "models/date_time.h"

#include <QString>

enum class Environment { dev, staging, prod };

QString environmentName(Environment environment);

// The one process-wide configuration record: created first, never changed.
struct AppConfig {
    Environment environment;
    QString supabaseUrl;
    QString supabaseAnonKey;
    bool syncSessions;
    bool syncHourlyAggregates;
    bool syncDailySummaries;
    bool syncTasks;
    QString googleDesktopClientId;
    bool enableDatabaseWorkbench;
    bool mcpServerEnabledByDefault;
    int mcpServerPort;
    QString aptabaseAppKey;

    // Creates the record and stores it as the process-wide instance.
    static void initialize();
    // The same with the given values (a test that needs another routing of records).
    static void initialize(AppConfig values);
    // The process-wide instance, created on first use.
    static const AppConfig& instance();
};

QString SUPABASE_URL();
QString SUPABASE_ANON_KEY();
QString APTABASE_APP_KEY();
bool syncSessions();
bool syncHourlyAggregates();
bool syncDailySummaries();
bool syncTasks();
// The scheme of the application's links, as the build was configured for its backend.
QString DEEP_LINK_SCHEME();

// Start of the epoch-aligned 15-minute block that holds `time`; keeps the UTC flag.
DateTime alignToInterval(const DateTime& time);
