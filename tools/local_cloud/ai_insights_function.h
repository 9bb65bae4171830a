#pragma once

#include "tools/local_cloud/local_cloud_backend.h"

// The "generate-ai-insights" function of the local backend. The hosted one has a language model
// write the day's summary; this one writes a plain summary of the caller's synced sessions of that
// day. Either way it answers once the caller's "ai_insights" row of the date ({"date": "YYYY-MM-DD"})
// has been written.
LocalCloudBackend::FunctionHandler aiInsightsFunction(LocalRestTables& tables);
