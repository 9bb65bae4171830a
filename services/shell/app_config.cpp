#include "services/shell/app_config.h"

#include "quarn_build_config.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {
std::unique_ptr<const AppConfig>& configHolder() {
    static std::unique_ptr<const AppConfig> config;
    return config;
}
} // namespace

QString environmentName(Environment environment) {
    switch (environment) {
    case Environment::dev:
        return QStringLiteral("dev");
    case Environment::staging:
        return QStringLiteral("staging");
    case Environment::prod:
        return QStringLiteral("prod");
    }
    return QStringLiteral("prod");
}

void AppConfig::initialize() {
    configHolder() = std::make_unique<const AppConfig>(AppConfig{
        Environment::prod,
        QStringLiteral(QUARN_SUPABASE_URL),
        QStringLiteral(QUARN_SUPABASE_ANON_KEY),
        false,
        true,
        true,
        true,
        QStringLiteral(QUARN_GOOGLE_DESKTOP_CLIENT_ID),
        false,
        true,
        8590,
        QStringLiteral(QUARN_APTABASE_APP_KEY),
    });
}

void AppConfig::initialize(AppConfig values) {
    configHolder() = std::make_unique<const AppConfig>(std::move(values));
}

const AppConfig& AppConfig::instance() {
    if (!configHolder())
        initialize();
    return *configHolder();
}

QString SUPABASE_URL() {
    return AppConfig::instance().supabaseUrl;
}
QString SUPABASE_ANON_KEY() {
    return AppConfig::instance().supabaseAnonKey;
}
QString APTABASE_APP_KEY() {
    return AppConfig::instance().aptabaseAppKey;
}
bool syncSessions() {
    return AppConfig::instance().syncSessions;
}
bool syncHourlyAggregates() {
    return AppConfig::instance().syncHourlyAggregates;
}
bool syncDailySummaries() {
    return AppConfig::instance().syncDailySummaries;
}
bool syncTasks() {
    return AppConfig::instance().syncTasks;
}

QString DEEP_LINK_SCHEME() {
    return QStringLiteral(QUARN_DEEP_LINK_SCHEME);
}

DateTime alignToInterval(const DateTime& time) {
    constexpr std::int64_t kBlockMs = 900000;
    const std::int64_t us = time.microsecondsSinceEpoch();
    const std::int64_t ms = us < 0 ? (us - 999) / 1000 : us / 1000;
    const auto block = static_cast<std::int64_t>(std::floor(static_cast<double>(ms) / kBlockMs));
    // The date range of the value type: ±100,000,000 days around the epoch.
    constexpr std::int64_t kMaxMs = 8640000000000000LL;
    const std::int64_t startMs = block * kBlockMs;
    if (startMs > kMaxMs || startMs < -kMaxMs)
        throw std::invalid_argument("alignToInterval: time out of range");
    return DateTime::fromMillisecondsSinceEpoch(startMs, time.isUtc());
}
