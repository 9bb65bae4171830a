#pragma once

#include "controllers/ai_insights_card_controller.h"
#include "controllers/reports_controller.h"
#include "controllers/reports_task_block_controller.h"
#include "providers/tour_flag.h"
#include "services/toast/toast_sink.h"

class ProviderContainer;

// The reports controller over the provider graph: it reads the local store of the present repository,
// follows today's sessions, the daily summaries, the effective categories and the 14 days before today,
// and refreshes through the aggregation service. The container must outlive the controller.
ReportsController* createReportsController(ProviderContainer& container, QObject* parent = nullptr);

// The AI daily summary card over the "ai_insights" read model of its date; the regeneration's cloud
// calls go straight to the backend. Failures are shown through `toast`.
AiInsightsCardController* createAiInsightsCardController(ProviderContainer& container, ToastSink toast,
                                                         QObject* parent = nullptr);
// The task block over the tasks-for-range read model.
ReportsTaskBlockController* createReportsTaskBlockController(ProviderContainer& container,
                                                             QObject* parent = nullptr);
// The reports tour's flag ("has_completed_tour_reports").
TourFlag reportsTourFlag(ProviderContainer& container);
