#include "services/telemetry/aptabase_analytics_client.h"

#include <QDebug>

namespace {

std::shared_ptr<AnalyticsClient>& hostedHolder() {
    static std::shared_ptr<AnalyticsClient> client;
    return client;
}

} // namespace

QCoro::Task<void> AptabaseAnalyticsClient::initialize(const QString& appKey) {
    AnalyticsClient::Options options;
    options.appKey = appKey;
    co_await initialize(std::move(options), std::make_shared<HttpClient>(), SystemClock::shared(),
                        QtTimerFactory::shared());
}

QCoro::Task<void> AptabaseAnalyticsClient::initialize(AnalyticsClient::Options options,
                                                      std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                                                      std::shared_ptr<TimerFactory> timers) {
    if (options.appKey.isEmpty() || hostedHolder())
        co_return;
    try {
        hostedHolder() = std::make_shared<AnalyticsClient>(std::move(options), std::move(http), std::move(clock),
                                                           std::move(timers));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Aptabase: Initialization failed: ") + QString::fromUtf8(e.what());
    }
}

bool AptabaseAnalyticsClient::isInitialized() { return hostedHolder() != nullptr; }

std::shared_ptr<AnalyticsClient> AptabaseAnalyticsClient::hostedClient() { return hostedHolder(); }

void AptabaseAnalyticsClient::reset() { hostedHolder().reset(); }

void AptabaseAnalyticsClient::sendEvent(const QString& name, const AnalyticsProperties& properties) {
    if (const auto& client = hostedHolder())
        client->trackEvent(name, toAptabaseProps(properties));
}

void AptabaseAnalyticsClient::setEnabled(bool) {}

void AptabaseAnalyticsClient::setUserProperty(const QString&, const QString&) {}

AnalyticsProperties AptabaseAnalyticsClient::toAptabaseProps(const AnalyticsProperties& properties) {
    AnalyticsProperties out = AnalyticsProperties::object();
    if (!properties.is_object())
        return out;
    for (const auto& [key, value] : properties.items()) {
        if (value.is_number() || value.is_string())
            out[key] = value;
        else if (value.is_boolean())
            out[key] = value.get<bool>() ? "true" : "false";
        else
            out[key] = value.dump();
    }
    return out;
}
