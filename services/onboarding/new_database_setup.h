#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AppRepository;

// What a first start of an account reads into a new, empty records database, awaited so that the
// tracker classifies windows at once: the shared categories, the default rules and the user's own
// rules from the cloud where the storage mode sends them there; under the offline modes the user's
// rules were never sent, so the starting set of the onboarding (the general one: the role chosen then
// is kept nowhere) is written instead. A cloud that cannot be reached leaves the lists empty, to be
// filled by the later refreshes; a local write that fails reaches the caller.
namespace NewDatabaseSetup {

QCoro::Task<void> fill(std::shared_ptr<AppRepository> repository, std::optional<QString> userId);

} // namespace NewDatabaseSetup
