#pragma once

#include "platform/providers/state_notifier.h"
#include "providers/connection_state.h"
#include "services/integrations/calendar_integration.h"
#include "services/integrations/task_import_integration.h"

#include <memory>

namespace connection_detail {
inline std::optional<QString> accountLabel(const TaskImportIntegration& service) {
    return service.connectedAccountName();
}
inline std::optional<QString> accountLabel(const CalendarIntegration& service) {
    return service.connectedAccountEmail();
}
} // namespace connection_detail

// The connection state of one single-account service. It starts disconnected; `restore` then asks
// the service, whose stored credentials are the truth, whether it is still connected.
template <class Service>
class ConnectionNotifier : public StateNotifier<ConnectionState> {
  public:
    explicit ConnectionNotifier(std::shared_ptr<Service> service)
        : StateNotifier<ConnectionState>(ConnectionState{}), m_service(std::move(service)) {}

    const std::shared_ptr<Service>& service() const { return m_service; }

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

  private:
    std::shared_ptr<Service> m_service;
};
