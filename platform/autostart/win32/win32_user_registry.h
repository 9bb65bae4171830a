#pragma once

#include "platform/autostart/user_registry.h"

// The current user's registry hive through the Win32 registry calls.
class Win32UserRegistry final : public UserRegistry {
  public:
    std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& name) override;
    void writeString(const std::wstring& key, const std::wstring& name, const std::wstring& value) override;
    std::optional<std::vector<std::uint8_t>> readBinary(const std::wstring& key,
                                                        const std::wstring& name) override;
    void writeBinary(const std::wstring& key, const std::wstring& name,
                     const std::vector<std::uint8_t>& value) override;
    void deleteValue(const std::wstring& key, const std::wstring& name) override;
};
