#include "platform/autostart/windows_launch_at_login.h"

#include "fakes/fake_user_registry.h"

#include <gtest/gtest.h>

namespace windows_launch_at_login_test {

namespace {

class WindowsLaunchAtLoginTest : public ::testing::Test {
  protected:
    void SetUp() override { autostart.setup({"Quarn", "C:/Program Files/Quarn/quarn.exe", "io.quarn"}); }

    std::optional<std::wstring> run() { return registry->readString(WindowsLaunchAtLogin::runKey, L"Quarn"); }
    std::optional<std::vector<std::uint8_t>> approval() {
        return registry->readBinary(WindowsLaunchAtLogin::approvedKey, L"Quarn");
    }

    std::shared_ptr<FakeUserRegistry> registry = std::make_shared<FakeUserRegistry>();
    WindowsLaunchAtLogin autostart{registry};
};

TEST_F(WindowsLaunchAtLoginTest, EnableWritesTheQuotedRunValueAndAnApprovalDisableDeletesBoth) {
    EXPECT_FALSE(autostart.isEnabled());
    autostart.enable();
    EXPECT_EQ(run(), LR"("C:\Program Files\Quarn\quarn.exe")");
    EXPECT_EQ(approval(), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(autostart.isEnabled());

    autostart.disable();
    EXPECT_TRUE(registry->values.empty());
    EXPECT_FALSE(autostart.isEnabled());
    autostart.disable();
}

TEST_F(WindowsLaunchAtLoginTest, TheApprovalEntryDecides) {
    const std::pair<std::optional<std::vector<std::uint8_t>>, bool> cases[] = {
        {std::nullopt, true},                             // no entry
        {std::vector<std::uint8_t>{}, true},              // shorter than 2 bytes
        {std::vector<std::uint8_t>{3}, true},             // shorter than 2 bytes, whatever it holds
        {std::vector<std::uint8_t>{2, 0}, true},          // bit 0 clear
        {std::vector<std::uint8_t>{3, 0}, false},         // switched off by the user
        {std::vector<std::uint8_t>{6, 0, 0, 0}, true},    // bit 0 clear
        {std::vector<std::uint8_t>{7, 0, 0, 0}, false},   // bit 0 set
        {std::vector<std::uint8_t>(12, 1), false},        // bit 0 set
        {std::vector<std::uint8_t>{0, 0, 0, 0, 0}, true}, // bit 0 clear
    };
    autostart.enable();
    for (const auto& [bytes, enabled] : cases) {
        if (bytes)
            registry->writeBinary(WindowsLaunchAtLogin::approvedKey, L"Quarn", *bytes);
        else
            registry->deleteValue(WindowsLaunchAtLogin::approvedKey, L"Quarn");
        EXPECT_EQ(autostart.isEnabled(), enabled) << (bytes ? bytes->size() : 99);
    }
}

TEST_F(WindowsLaunchAtLoginTest, TheRunValueMustStartThisExecutable) {
    const std::pair<std::optional<std::wstring>, bool> cases[] = {
        {std::nullopt, false},
        {LR"("C:\Program Files\Quarn\quarn.exe")", true},
        {LR"(C:\Program Files\Quarn\quarn.exe)", true}, // registered before the path was quoted
        {LR"("C:\Other\quarn.exe")", false},
        {LR"("C:\Program Files\Quarn\quarn.exe" --hidden)", false},
    };
    for (const auto& [value, enabled] : cases) {
        if (value)
            registry->writeString(WindowsLaunchAtLogin::runKey, L"Quarn", *value);
        else
            registry->deleteValue(WindowsLaunchAtLogin::runKey, L"Quarn");
        EXPECT_EQ(autostart.isEnabled(), enabled);
    }
}

} // namespace

} // namespace windows_launch_at_login_test
