#pragma once

#include "platform/providers/state_notifier.h"

#include <QString>

// What the agent server is doing now, as the preferences screen tells it: the switch alone does not
// say whether the server could open its port.
struct McpServerStatus {
    enum class State { off, starting, listening, unavailable };
    State state = State::off;
    QString reason; // why it is unavailable; empty otherwise

    bool operator==(const McpServerStatus&) const = default;
};

// Follows the running server's state; `off` while the switch is off.
class McpServerStatusNotifier : public StateNotifier<McpServerStatus> {
  public:
    using StateNotifier::StateNotifier;
    void set(McpServerStatus status) { setState(std::move(status)); }
};
