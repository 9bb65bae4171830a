#pragma once

#include <map>
#include <memory>

// One history per size for the whole run: seeding a year takes minutes, every benchmark shares it.
template <typename History> History& madeOnce(int days) {
    static std::map<int, std::unique_ptr<History>> made;
    auto& slot = made[days];
    if (!slot)
        slot = std::make_unique<History>(days);
    return *slot;
}
