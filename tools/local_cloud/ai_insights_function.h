#pragma once

#include "tools/local_cloud/local_cloud_backend.h"

// The "generate-ai-insights" function of the local backend. The hosted one has a language model
// write the day's summary; this one writes a plain summary and two or three recommendations from the
// caller's synced 15-minute aggregates of that day (or says that nothing was synced). Either way it
// answers once the caller's "ai_insights" row of the date ({"date": "YYYY-MM-DD"}) has been written,
// replacing the day's earlier row.
LocalCloudBackend::FunctionHandler aiInsightsFunction(LocalRestTables& tables);
