#pragma once

#include "providers/connection_notifier.h"

// One connection notifier per single-account service: ten import services and two calendars.
// Each is its own type so that a service's own ways of connecting can be added to its notifier.

using ImportConnectionNotifier = ConnectionNotifier<TaskImportIntegration>;
using CalendarServiceConnectionNotifier = ConnectionNotifier<CalendarIntegration>;

class SlackConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class NotionConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class TodoistConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class LinearConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class JiraConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class MondayConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class AsanaConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class GithubConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class TrelloConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
class TeamsConnectionNotifier final : public ImportConnectionNotifier {
    using ImportConnectionNotifier::ImportConnectionNotifier;
};
// The Outlook calendar; its label is the account's e-mail.
class OutlookConnectionNotifier final : public CalendarServiceConnectionNotifier {
    using CalendarServiceConnectionNotifier::CalendarServiceConnectionNotifier;
};
// The Apple calendar; its label is the account's e-mail.
class CalendarConnectionNotifier final : public CalendarServiceConnectionNotifier {
    using CalendarServiceConnectionNotifier::CalendarServiceConnectionNotifier;
};

using SlackConnectionState = ConnectionState;
using NotionConnectionState = ConnectionState;
using TodoistConnectionState = ConnectionState;
using LinearConnectionState = ConnectionState;
using JiraConnectionState = ConnectionState;
using MondayConnectionState = ConnectionState;
using AsanaConnectionState = ConnectionState;
using GithubConnectionState = ConnectionState;
using TrelloConnectionState = ConnectionState;
using TeamsConnectionState = ConnectionState;
using OutlookConnectionState = ConnectionState;
using CalendarConnectionState = ConnectionState;
