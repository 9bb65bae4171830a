#pragma once

#include "platform/http/http_client.h"
#include "platform/log/app_logger.h"
#include "platform/providers/state_notifier.h"
#include "providers/connection_state.h"
#include "services/integrations/calendar_integration.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/task_import_exception.h"
#include "services/integrations/task_import_integration.h"

#include <exception>
#include <functional>
#include <memory>

namespace connection_detail {
inline std::optional<QString> accountLabel(const TaskImportIntegration& service) {
    return service.connectedAccountName();
}
inline std::optional<QString> accountLabel(const CalendarIntegration& service) {
    return service.connectedAccountEmail();
}
} // namespace connection_detail

// The connection state of one single-account service, as its tile shows it. It starts disconnected;
// `restore` then asks the service, whose stored credentials are the truth, whether it is still
// connected. A connect or disconnect that succeeds calls `afterChange` (the refresh of the screens)
// once, so that what depends on the connection is read again.
template <class Service> class ConnectionNotifier : public StateNotifier<ConnectionState> {
  public:
    // `serviceName` begins the warning of a failed connect ("Asana connect failed").
    ConnectionNotifier(std::shared_ptr<Service> service, QString serviceName,
                       std::function<void()> afterChange = {})
        : StateNotifier<ConnectionState>(ConnectionState{}), m_service(std::move(service)),
          m_serviceName(std::move(serviceName)), m_afterChange(std::move(afterChange)) {}

    const std::shared_ptr<Service>& service() const { return m_service; }
    // Whether the last connect failed because the service was not reached (no network, no answer),
    // rather than refused what was given.
    bool lastConnectUnreached() const { return m_lastConnectUnreached; }

    // Connected with the service's account label when the service says so; otherwise, and when the
    // check fails, the state stays as it is.
    QCoro::Task<void> restore() {
        const auto self = keepAlive();
        const std::shared_ptr<Service> service = m_service;
        bool connected = false;
        try {
            connected = co_await service->isConnected();
        } catch (...) {
            co_return; // a check that cannot answer proves nothing
        }
        if (connected)
            setState(ConnectionState::connected(connection_detail::accountLabel(*service)));
    }

    // The service forgets its credentials; then disconnected and one refresh. A failure of the
    // service reaches the caller and changes nothing.
    QCoro::Task<void> disconnect() {
        const auto self = keepAlive();
        const std::shared_ptr<Service> service = m_service;
        co_await service->disconnect();
        setState(ConnectionState{});
        refresh();
    }

  protected:
    // Runs one connect: connecting at once, then connected with the stored label and one refresh
    // when `attempt` gives true; disconnected otherwise. A failure is logged as a warning, never
    // thrown; a plain refusal is not logged.
    QCoro::Task<bool> runConnect(std::function<QCoro::Task<bool>(Service&)> attempt) {
        const auto self = keepAlive();
        const std::shared_ptr<Service> service = m_service;
        setState(ConnectionState{ConnectionStatus::connecting});
        bool accepted = false;
        m_lastConnectUnreached = false;
        try {
            accepted = co_await attempt(*service);
        } catch (...) {
            m_lastConnectUnreached = unreached(std::current_exception());
            AppLogger::warning(QStringLiteral("Providers"), m_serviceName + QStringLiteral(" connect failed"),
                               ErrorInfo::fromCurrentException());
        }
        if (!accepted) {
            setState(ConnectionState{});
            co_return false;
        }
        setState(ConnectionState::connected(connection_detail::accountLabel(*service)));
        refresh();
        co_return true;
    }

  private:
    static bool unreached(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TaskImportException& e) {
            return e.type() == TaskImportErrorType::offline;
        } catch (const CalendarIntegrationException& e) {
            return e.type() == CalendarIntegrationErrorType::offline;
        } catch (const HttpTransportError&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    void refresh() {
        if (m_afterChange && mounted())
            m_afterChange();
    }

    std::shared_ptr<Service> m_service;
    QString m_serviceName;
    std::function<void()> m_afterChange;
    bool m_lastConnectUnreached = false;
};
