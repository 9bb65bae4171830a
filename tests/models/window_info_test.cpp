/*
 * Checks how a window description is built from a key-value reply and how such descriptions
 * compare, hash and print. Each reply is read twice, as a QVariantMap and as the equivalent CBOR
 * map, and both must give the same result or the same error. Missing data is tolerated, while data
 * of a wrong type is refused.
 */
#include "models/record_error.h"
#include "models/window_info.h"

#include <QCborMap>
#include <QSet>

#include <gtest/gtest.h>

namespace window_info_test {

namespace {

struct FromMapCase {
    const char* name;
    QVariantMap map;
    WindowInfo expected;
};

QCborMap toCbor(const QVariantMap& map) { return QCborMap::fromVariantMap(map); }

} // namespace

TEST(WindowInfo, FromMapReadsTheProbeReply) {
    // A missing key and a null value count alike: app name and title become "Unknown" and the url
    // stays unset. An empty text is a value and is kept. The "bundleId" entry has no effect on the
    // result.
    const std::vector<FromMapCase> cases = {
        {"empty reply", {}, {"Unknown", "Unknown", std::nullopt}},
        {"title only", {{"title", "Inbox"}}, {"Unknown", "Inbox", std::nullopt}},
        {"full browser reply",
         {{"appName", "Firefox"}, {"bundleId", "4242"}, {"title", "Docs"}, {"url", "docs.example.org/a"}},
         {"Firefox", "Docs", "docs.example.org/a"}},
        {"null values",
         {{"appName", QVariant::fromValue(nullptr)},
          {"title", QVariant::fromValue(nullptr)},
          {"url", QVariant::fromValue(nullptr)}},
         {"Unknown", "Unknown", std::nullopt}},
        {"empty texts stay empty", {{"appName", ""}, {"title", ""}, {"url", ""}}, {"", "", QString("")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowInfo::fromMap(c.map), c.expected);
        EXPECT_EQ(WindowInfo::fromMap(toCbor(c.map)), c.expected);
    }
}

TEST(WindowInfo, ValuesOfAnotherKindAreTypeErrorsNotConverted) {
    // QVariant could turn 42 or true into text by itself; the reader must throw instead of
    // accepting the converted value.
    const std::vector<QVariantMap> cases = {
        {{"title", 42}},
        {{"appName", true}},
        {{"url", 3.5}},
        {{"title", QStringList{"a"}}},
    };
    for (const auto& map : cases) {
        EXPECT_THROW(WindowInfo::fromMap(map), TypeError);
        EXPECT_THROW(WindowInfo::fromMap(toCbor(map)), TypeError);
    }
}

TEST(WindowInfo, EqualityHashAndTextForm) {
    const WindowInfo withUrl{"Firefox", "Docs", "docs.example.org"};
    const WindowInfo withoutUrl{"Firefox", "Docs", std::nullopt};
    EXPECT_NE(withUrl, withoutUrl);
    EXPECT_EQ(withUrl, (WindowInfo{"Firefox", "Docs", "docs.example.org"}));
    // QSet relies on equal values having equal hashes, also when the url is unset.
    EXPECT_EQ(withoutUrl.hash(), (WindowInfo{"Firefox", "Docs", std::nullopt}).hash());
    // withUrl goes in twice and counts once, while the value without a url remains a separate
    // element.
    EXPECT_EQ((QSet<WindowInfo>{withUrl, withoutUrl, withUrl}).size(), 2);
    EXPECT_EQ(withUrl.toString(), "WindowInfo(appName: Firefox, windowTitle: Docs, url: docs.example.org)");
    EXPECT_EQ(withoutUrl.toString(), "WindowInfo(appName: Firefox, windowTitle: Docs, url: null)");
}

} // namespace window_info_test
