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

// One history per size (or other key) for the whole run: seeding a year takes minutes, every benchmark shares
// it. Released by `releaseMadeOnce`, while the application still exists (their stores, timers and threads
// need it to end cleanly).
template <typename History, typename Key = int> History& madeOnce(const Key& key) {
    static std::map<Key, std::unique_ptr<History>> made;
    if (made.empty())
        madeOnceReleases().push_back([] { made.clear(); });
    auto& slot = made[key];
    if (!slot)
        slot = std::make_unique<History>(key);
    return *slot;
}

// The latest made first, as static objects would go.
inline void releaseMadeOnce() {
    auto& releases = madeOnceReleases();
    for (auto it = releases.rbegin(); it != releases.rend(); ++it)
        (*it)();
    releases.clear();
}
