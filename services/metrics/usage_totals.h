#pragma once

#include "models/app_session.h"

#include <QString>

#include <optional>
#include <vector>

// The one reading of sessions into time per application and per web domain, shared by the dashboard's
// lists and the reports' lists, so that both count the same seconds under the same names.
namespace UsageTotals {

// One session that counts: its seconds (at least one) and the domain its browser's title names.
struct Use {
    const AppSession* session = nullptr;
    qint64 seconds = 0;
    std::optional<QString> domain;
};

// The sessions of `sessions` with at least one second, in the order given. The uses point into
// `sessions`, which must outlive them. Each application and title is looked at once (a year holds the
// same windows many times over).
std::vector<Use> usesOf(const std::vector<AppSession>& sessions);

} // namespace UsageTotals
