#pragma once

#include "platform/providers/state_notifier.h"

#include <QtGlobal>

// The process-wide refresh counter: every change of stored data that screens should show ends with
// one increment, and every read model watches it. The number itself means nothing.
class DashboardRefreshNotifier : public StateNotifier<qint64> {
public:
    DashboardRefreshNotifier() : StateNotifier<qint64>(0) {}
    void triggerRefresh() { setState(state() + 1); }
};
