#pragma once

#include "platform/autostart/user_registry.h"

#include <map>
#include <utility>
#include <variant>

// The current user's hive in memory: values by key path and name, text or bytes.
class FakeUserRegistry final : public UserRegistry {
  public:
    using Value = std::variant<std::wstring, std::vector<std::uint8_t>>;
    std::map<std::pair<std::wstring, std::wstring>, Value> values;

    std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& name) override {
        const auto it = values.find({key, name});
        if (it == values.end() || !std::holds_alternative<std::wstring>(it->second))
            return std::nullopt;
        return std::get<std::wstring>(it->second);
    }
    void writeString(const std::wstring& key, const std::wstring& name, const std::wstring& value) override {
        values[{key, name}] = value;
    }
    std::optional<std::vector<std::uint8_t>> readBinary(const std::wstring& key,
                                                        const std::wstring& name) override {
        const auto it = values.find({key, name});
        if (it == values.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second))
            return std::nullopt;
        return std::get<std::vector<std::uint8_t>>(it->second);
    }
    void writeBinary(const std::wstring& key, const std::wstring& name,
                     const std::vector<std::uint8_t>& value) override {
        values[{key, name}] = value;
    }
    void deleteValue(const std::wstring& key, const std::wstring& name) override {
        values.erase({key, name});
    }
};
