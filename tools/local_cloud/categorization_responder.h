#pragma once

#include "tools/local_cloud/local_cloud_backend.h"

#include <memory>

class Clock;
class LocalCloudDefaults;

// Answers categorization requests as the hosted service does: a request that a signed-in user
// files is classified from the shared data, and when a category is found a rule of that user is
// added (by domain for a browser page, else by application), which the tracker's rule poll then
// reads. An unknown window gets no rule and stays Miscellaneous; a rule the user already has for
// that application or domain is never replaced.
LocalCloudBackend::TableWriteHandler categorizationResponder(LocalRestTables& tables,
                                                             std::shared_ptr<const LocalCloudDefaults> defaults,
                                                             std::shared_ptr<Clock> clock);
