#pragma once

#include "platform/providers/provider.h"
#include "services/integrations/outlook_calendar_service.h"

#include <memory>

// The calendars' own clients and two-way sync. The providers of the calendar services, the
// calendar sync services and the calendar connections are declared with the other integrations
// (integration_providers.h); this is what only the calendars have.

// The one Outlook client: the calendar screens, the Outlook sign-in (it keeps the proof key of the
// sign-in page it built) and the two-way sync share it.
extern Provider<std::shared_ptr<OutlookCalendarService>> outlookCalendarClientProvider;
