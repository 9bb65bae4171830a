/*
 * Tracks running jobs by the generation they began in, so that they can be told to stop and then
 * awaited. begin creates a registration that the copies of a Job share; its destructor takes the
 * job off the books and wakes waiters whose condition now holds. A cancel raises the generation,
 * runs the older jobs' callbacks and waits for them to end. A close first sets closing, waits for
 * all jobs, and only then sets closed, which makes checkWrite throw.
 */
#include "services/repository/records_generation.h"

#include "platform/cloud/async_result.h"

#include <limits>
#include <map>
#include <utility>
#include <vector>

struct RecordsGeneration::State {
    // These two flags are atomic because write checks read them from other threads; the members
    // below have no lock.
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    std::uint64_t generation = 0;
    std::map<std::uint64_t, int> running; // jobs by the generation they began in
    // The jobs running now, by the number they began with: each leaves when it ends.
    std::uint64_t nextJob = 0;
    // Weak, so that this map does not keep a job registered after its last copy is gone.
    std::map<std::uint64_t, std::weak_ptr<Job::Registration>> registrations;
    // Each completes once no job of a generation before its own runs.
    std::vector<std::pair<std::uint64_t, AsyncResult<void>>> waiters;

    void wakeWaiters() {
        for (auto it = waiters.begin(); it != waiters.end();) {
            // The map is ordered, so its first key is the oldest generation still running. With
            // jobs in 4 and 5, a waiter for 5 stays until the last job of 4 ends.
            if (running.empty() || running.begin()->first >= it->first) {
                it->second.setValue();
                it = waiters.erase(it);
            } else {
                ++it;
            }
        }
    }
    AsyncResult<void> untilEndedBefore(std::uint64_t target) {
        AsyncResult<void> done;
        waiters.emplace_back(target, done);
        // With no older job running, the result is completed before it is returned.
        wakeWaiters();
        return done;
    }
    // Runs the callbacks of the jobs begun before `target`.
    void cancelBefore(std::uint64_t target);
};

struct RecordsGeneration::Job::Registration {
    std::shared_ptr<State> state;
    std::uint64_t generation;
    std::uint64_t number;
    std::vector<std::function<void()>> onCancel{};
    bool told = false;

    // Made in place only: a copy's end would count the job as ended while it runs.
    Registration(std::shared_ptr<State> owner, std::uint64_t begunIn, std::uint64_t id)
        : state(std::move(owner)), generation(begunIn), number(id) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    ~Registration() {
        state->registrations.erase(number);
        const auto it = state->running.find(generation);
        // The entry goes at zero, since wakeWaiters takes the presence of a generation to mean
        // that a job of it runs.
        if (it != state->running.end() && --it->second <= 0)
            state->running.erase(it);
        state->wakeWaiters();
    }
    bool superseded() const { return generation != state->generation; }
    bool recordsClosing() const { return state->closing || state->closed; }
    void tell() {
        // A job may be reached by a cancel, then a close, then the owner's destructor; its
        // callbacks run at the first only.
        if (std::exchange(told, true))
            return;
        for (const auto& callback : std::exchange(onCancel, {}))
            callback();
    }
};

void RecordsGeneration::State::cancelBefore(std::uint64_t target) {
    // Collected before any callback runs: a callback may end jobs, and their destructors erase
    // from the map being walked here. The strong pointers also keep each registration alive until
    // its turn.
    std::vector<std::shared_ptr<Job::Registration>> toTell;
    for (const auto& [number, weak] : registrations)
        if (const std::shared_ptr<Job::Registration> registration = weak.lock();
            registration && registration->generation < target)
            toTell.push_back(registration);
    for (const auto& registration : toTell)
        registration->tell();
}

bool RecordsGeneration::Job::stopped() const {
    return superseded() || recordsClosing();
}

bool RecordsGeneration::Job::superseded() const {
    // An empty Job counts as superseded, so stopped() is true for it and onCancel never reaches
    // the null registration.
    return !m_registration || m_registration->superseded();
}

bool RecordsGeneration::Job::recordsClosing() const {
    return m_registration && m_registration->recordsClosing();
}

void RecordsGeneration::Job::onCancel(std::function<void()> callback) const {
    if (stopped()) {
        callback();
        return;
    }
    m_registration->onCancel.push_back(std::move(callback));
}

RecordsGeneration::RecordsGeneration() : m_state(std::make_shared<State>()) {}

RecordsGeneration::~RecordsGeneration() {
    // The jobs still registered stop at their next step; nobody waits for them any more.
    m_state->closed = true;
    m_state->cancelBefore(std::numeric_limits<std::uint64_t>::max());
}

RecordsGeneration::Job RecordsGeneration::begin() {
    auto registration = std::make_shared<Job::Registration>(m_state, m_state->generation, m_state->nextJob++);
    ++m_state->running[registration->generation];
    m_state->registrations.emplace(registration->number, registration);
    return Job(std::move(registration));
}

QCoro::Task<void> RecordsGeneration::cancelAndAwait() {
    // Held in the coroutine's frame, so the state outlives this owner if that is destroyed during
    // the wait.
    const std::shared_ptr<State> state = m_state;
    // From generation 4 this moves to 5: jobs of 4 are told and awaited, while a job begun during
    // the wait belongs to 5 and runs on.
    const std::uint64_t target = ++state->generation;
    state->cancelBefore(target);
    co_await state->untilEndedBefore(target);
}

QCoro::Task<void> RecordsGeneration::closeAndAwait() {
    const std::shared_ptr<State> state = m_state;
    // Set before the callbacks run, so that stopped() is already true for whoever they wake.
    state->closing = true;
    // A job begun while the others end is cancelled from its start, and awaited too.
    state->cancelBefore(std::numeric_limits<std::uint64_t>::max());
    // No generation reaches this target, so the wait ends only when no job runs at all.
    co_await state->untilEndedBefore(std::numeric_limits<std::uint64_t>::max());
    ++state->generation;
    state->closed = true;
}

std::uint64_t RecordsGeneration::cancels() const {
    return m_state->generation;
}

std::size_t RecordsGeneration::runningJobs() const {
    return m_state->registrations.size();
}

bool RecordsGeneration::isOpen() const {
    return !m_state->closing && !m_state->closed;
}

void RecordsGeneration::checkWrite() const {
    if (m_state->closed)
        throw RecordsClosed();
}

std::function<bool()> RecordsGeneration::writableCheck() const {
    // A weak pointer, so a check kept for long does not hold the state. Jobs may still hold it
    // after the owner is gone; closed, set in the destructor, makes the answer false then too.
    return [weak = std::weak_ptr<const State>(m_state)] {
        const std::shared_ptr<const State> state = weak.lock();
        return state && !state->closed;
    };
}
