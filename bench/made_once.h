#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

// What releases the fixtures made once, in the order they were first made.
inline std::vector<std::function<void()>>& madeOnceReleases() {
    static std::vector<std::function<void()>> releases;
    return releases;
}

// One history per size for the whole run: seeding a year takes minutes, every benchmark shares it.
// Released by `releaseMadeOnce`, while the application still exists (their stores, timers and threads
// need it to end cleanly).
template <typename History> History& madeOnce(int days) {
    static std::map<int, std::unique_ptr<History>> made;
    if (made.empty())
        madeOnceReleases().push_back([] { made.clear(); });
    auto& slot = made[days];
    if (!slot)
        slot = std::make_unique<History>(days);
    return *slot;
}

// The latest made first, as static objects would go.
inline void releaseMadeOnce() {
    auto& releases = madeOnceReleases();
    for (auto it = releases.rbegin(); it != releases.rend(); ++it)
        (*it)();
    releases.clear();
}
