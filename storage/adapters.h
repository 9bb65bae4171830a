#pragma once

// Every record type's adapter, so that `adapterFor<T>()` is declared for all of them.
#include "storage/app_session_adapter.h"
#include "storage/categorization_request_adapter.h"
#include "storage/category_adapter.h"
#include "storage/daily_summary_adapter.h"
#include "storage/feedback_entry_adapter.h"
#include "storage/hourly_app_aggregate_adapter.h"
#include "storage/hourly_category_aggregate_adapter.h"
#include "storage/task_adapter.h"
#include "storage/tracking_rule_adapter.h"
#include "storage/user_category_setting_adapter.h"
