#pragma once

#include "controllers/reports_controller.h"

class ProviderContainer;

// The reports controller over the provider graph: it reads the local store of the present repository,
// follows today's sessions, the daily summaries, the effective categories and the 14 days before today,
// and refreshes through the aggregation service. The container must outlive the controller.
ReportsController* createReportsController(ProviderContainer& container, QObject* parent = nullptr);
