#pragma once

#include "platform/providers/future_provider.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider_family.h"
#include "providers/gmail_accounts_notifier.h"
#include "providers/google_accounts_notifier.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/external_task_card.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <vector>

// What the screens show of the outside services: a day's calendar events, the connected accounts,
// the importable items of every task source and the ids already imported, and a day's AI insights.

extern ProviderFamily<FutureProvider<std::vector<ExternalCalendarEvent>>, DateTime> externalEventsForDayProvider;
extern NotifierProvider<GoogleAccountsNotifier> googleAccountsProvider;
extern NotifierProvider<GmailAccountsNotifier> gmailAccountsProvider;

extern FutureProvider<std::vector<ExternalTaskCard>> trelloImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> githubImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> asanaImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> mondayImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> jiraImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> linearImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> todoistImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> notionImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> slackImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> teamsImportableCardsProvider;
extern FutureProvider<std::vector<ExternalTaskCard>> gmailImportableCardsProvider;

extern FutureProvider<std::set<QString>> githubImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> asanaImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> mondayImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> jiraImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> linearImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> todoistImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> notionImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> slackImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> teamsImportedCardIdsProvider;
extern FutureProvider<std::set<QString>> gmailImportedCardIdsProvider;

extern Provider<QStringList> linkedTaskSourcesProvider;
extern Provider<QStringList> connectedTaskSourcesProvider;
// The cards of the named source; any other name (compared exactly) gives none.
extern ProviderFamily<FutureProvider<std::vector<ExternalTaskCard>>, QString> backlogSourceCardsProvider;
// The signed-in user's "ai_insights" row of the day (eod_summary, productivity_insights); none while
// signed out, when there is no row, or when the read fails.
extern ProviderFamily<FutureProvider<std::optional<nlohmann::ordered_json>>, DateTime> aiInsightsProvider;
