#pragma once

#include "services/telemetry/analytics_client.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The adapter between AnalyticsService and the hosted analytics client. Instances hold no
// state: the hosted client is one per process, built by `initialize`. Until then every event
// is dropped. Enabling and user properties are accepted and ignored.
class AptabaseAnalyticsClient {
public:
    virtual ~AptabaseAnalyticsClient() = default;

    // Builds the hosted client for the key (its region chooses the endpoint). An empty key or
    // a client that is already initialised does nothing. A failure leaves the console line
    // "Aptabase: Initialization failed: " and the error, and the client uninitialised.
    static QCoro::Task<void> initialize(const QString& appKey);
    // The same with the hosted client's options, HTTP client and clock given (tests).
    static QCoro::Task<void> initialize(AnalyticsClient::Options options, std::shared_ptr<HttpClient> http,
                                        std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers);
    static bool isInitialized();
    static std::shared_ptr<AnalyticsClient> hostedClient();
    // Forgets the hosted client (tests).
    static void reset();

    virtual void sendEvent(const QString& name, const AnalyticsProperties& properties);
    virtual void setEnabled(bool enabled);
    virtual void setUserProperty(const QString& name, const QString& value);

    // Numbers and texts stay; anything else becomes its text form.
    static AnalyticsProperties toAptabaseProps(const AnalyticsProperties& properties);
};
