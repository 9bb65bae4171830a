/*
 * Runs developmentApiBase over a table of environment values: loopback addresses come back
 * unchanged, while other hosts, a file URL and an empty value give an empty URL.
 */
#include "services/integrations/net/development_api_base.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace development_api_base_test {

namespace {

TEST(DevelopmentApiBase, OnlyALoopbackAddressReplacesTheRealApi) {
    const struct {
        const char* value;
        const char* taken;
    } cases[] = {
        {"http://127.0.0.1:5555", "http://127.0.0.1:5555"},
        {"http://localhost:8080/api", "http://localhost:8080/api"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"https://api.example.com", ""},
        {"http://10.0.0.7:80", ""},
        {"file:///tmp/x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        qputenv("QUARN_DEV_API_ASANA", c.value);
        EXPECT_EQ(developmentApiBase(QStringLiteral("asana")).toString(), QString::fromLatin1(c.taken))
            << c.value;
    }
    // The variable belongs to the whole process, so it is removed again. That keeps it from later
    // tests and covers the unset case as well.
    qunsetenv("QUARN_DEV_API_ASANA");
    EXPECT_TRUE(developmentApiBase(QStringLiteral("asana")).isEmpty());
}

} // namespace

} // namespace development_api_base_test
