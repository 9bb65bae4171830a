/*
 * Runs a tracker on a scripted window probe and a manual clock, then reads the stored sessions to
 * see which windows leave a row. One test follows a lock screen through a running session; the
 * other starts a new tracker for each table row and checks only its first probe.
 */
#include "services/tracking/tracking_exclusions.h"

#include "tracker_fixture.h"

#include <gtest/gtest.h>

namespace tracking_exclusions_test {

using namespace tracker_fixture;

TEST(TrackingExclusions, LockScreenEndsTheSessionOnlyByItsExactName) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.show(QStringLiteral("LockApp"), QString());
    t.advance(5);
    t.advance(600); // polls during the lock change nothing
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 5));

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    // Differs from the lock screen's name only in case, so it counts as an ordinary app: it ends
    // the second Code session and opens a third row.
    t.probe.show(QStringLiteral("lockapp"), QString());
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].appName, QStringLiteral("lockapp"));
    EXPECT_FALSE(rows[2].endTime);
}

TEST(TrackingExclusions, ExcludedWindowsAreNeverRecorded) {
    struct Case {
        const char* app;
        const char* title;
        const char* url;
        std::optional<QStringList> apps; // stored application blacklist; none: the defaults
        std::optional<QStringList> domains;
        bool recorded;
    };
    // Near misses are paired with hits: "Private" alone in a title excludes nothing, and
    // secure.chase.com falls under chase.com while notchase.com does not, so a domain matches only
    // at a dot.
    const Case cases[] = {
        {"Chrome", "Secret - inPRIVATE", nullptr, {}, {}, false},
        {"Firefox", "Private Browsing", nullptr, {}, {}, false},
        {"Chrome", "Private thoughts", nullptr, {}, {}, true},
        {"Bitwarden Desktop", "Vault", nullptr, {}, {}, false},
        {"1password", "Vault", nullptr, {}, {}, false},
        {"Bitwarden", "Vault", nullptr, QStringList{}, {}, true},  // a stored empty list stays empty
        {"Code", "x", nullptr, QStringList{QString()}, {}, false}, // an empty entry excludes everything
        {"Chrome", "Sign in", "https://www.PayPal.com/signin", {}, {}, false},
        {"Chrome", "Account", "https://secure.chase.com", {}, {}, false},
        {"Chrome", "Shop", "https://notchase.com", {}, {}, true},
        {"Notes", "paypal.com receipts", nullptr, {}, {}, true}, // not a browser: no domain
        {"Chrome", "bank", "https://my.bank.example", {}, QStringList{QStringLiteral("BANK.example")}, false},
    };
    for (const Case& c : cases) {
        Tracker t;
        // An unset optional leaves the key unwritten, which differs from storing an empty list.
        if (c.apps)
            t.preferences.setStringList(TrackingExclusions::kBlacklistAppsKey, *c.apps);
        if (c.domains)
            t.preferences.setStringList(TrackingExclusions::kBlacklistDomainsKey, *c.domains);
        // A null url must become nullopt, since fromUtf8(nullptr) would give an optional holding a
        // null string.
        t.probe.show(QString::fromUtf8(c.app), QString::fromUtf8(c.title),
                     c.url ? std::optional(QString::fromUtf8(c.url)) : std::nullopt);
        // The start itself probes and writes the first session, so the lists are stored before it
        // and no clock advance is needed.
        t.start();
        EXPECT_EQ(t.sessions().size(), c.recorded ? 1u : 0u) << c.app << " / " << c.title;
    }
}

} // namespace tracking_exclusions_test
