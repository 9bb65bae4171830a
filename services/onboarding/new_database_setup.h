#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppRepository;
class TimerFactory;

// What a first start of an account reads into a new, empty records database, awaited so that the
// tracker classifies windows at once: the shared categories, the default rules and, where the storage
// mode sends them to the cloud, the user's own rules. Under the offline modes the user's rules and
// category settings were never sent: they are carried over from the former records file (moved aside by
// the clear), with the categories and default rules it held, so nothing the user chose is replaced.
// No rule is ever written for a category that is not there. A cloud that cannot be reached leaves the
// shared lists to `fillOnceCloudAnswers`; a local write that fails reaches the caller.
namespace NewDatabaseSetup {

// How often the cloud is asked again while it does not answer.
inline constexpr std::chrono::milliseconds kRetryPeriod{15000};

// True when the shared categories and default rules are in the database.
QCoro::Task<bool> fill(std::shared_ptr<AppRepository> repository, std::optional<QString> userId,
                       std::optional<QString> formerRecordsFile);
// Asks the cloud again every `kRetryPeriod` until the shared categories and default rules (and the
// user's own rules under cloud sync) are in; true then. Registered with the records' owner: a clear of
// them ends it (false).
QCoro::Task<bool> fillOnceCloudAnswers(std::shared_ptr<AppRepository> repository, std::optional<QString> userId,
                                       std::shared_ptr<TimerFactory> timers);

} // namespace NewDatabaseSetup
