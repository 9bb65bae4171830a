#include "services/tracking/url_domain.h"

#include <gtest/gtest.h>

namespace url_domain_test {

namespace {

struct Case {
    const char* app;
    const char* title;
    const char* url;      // nullptr: none
    const char* expected; // nullptr: none
};

TEST(ExtractUrlDomain, Table) {
    const Case cases[] = {
        // Only browsers have domains, whatever their titles show.
        {"Code", "github.com - repo", "https://github.com", nullptr},
        {"Slack", "slack", nullptr, nullptr},
        // An address: scheme, "www.", capitals, port and path drop away.
        {"Google Chrome", "whatever", "HTTPS://WWW.Example.COM:8443/a/b?q=1", "example.com"},
        {"Firefox", "t", "localhost:3000/app", "localhost"},
        {"Firefox", "t", "http://localhost", "localhost"},
        {"Safari", "t", "sub.docs.example.org", "sub.docs.example.org"},
        // An address without a host falls back to the title, an empty one too.
        {"Chrome", "news.ycombinator.com", "about:blank", "news.ycombinator.com"},
        {"Chrome", "Welcome - example.net", "", "example.net"},
        // A dotted word in the title wins over the keyword table.
        {"Chrome", "report.pdf - GitHub", nullptr, "report.pdf"},
        // A dotted word that is a number (a version, a decimal) is no domain: the next one is, else
        // the keyword table decides. An IPv4 address is a host.
        {"Firefox ESR", "The Python Tutorial — Python 3.12 documentation", nullptr, nullptr},
        {"Chrome", "Release v1.2.3 notes", nullptr, nullptr},
        {"Chrome", "Python 3.12 - docs.python.org", nullptr, "docs.python.org"},
        {"Chrome", "Download 2.5GB at 1.5x speed", nullptr, nullptr},
        {"Chrome", "Release 4.0 - GitHub", nullptr, "github.com"},
        {"Chrome", "Router 192.168.1.1", nullptr, "192.168.1.1"},
        {"Chrome", "t", "http://10.0.0.2:8080/status", "10.0.0.2"},
        {"Chrome", "Python 3.12", "https://3.12/", nullptr},
        // Any application with "edge" in its name counts as a browser.
        {"Knowledge Base", "GitHub", nullptr, "github.com"},
        {"Microsoft Edge", "Pull requests - GitHub", nullptr, "github.com"},
        // The keyword table, in its order.
        {"Chrome", "Stack Overflow - Where developers learn", nullptr, "stackoverflow.com"},
        {"Chrome", "Music - YouTube", nullptr, "youtube.com"},
        {"Chrome", "Design - Figma", nullptr, "figma.com"},
        {"Chrome", "Notes - Notion", nullptr, "notion.so"},
        {"Chrome", "general - Slack", nullptr, "slack.com"},
        {"Chrome", "Inbox - Gmail", nullptr, "mail.google.com"},
        {"Chrome", "Google Search results", nullptr, "google.com/search"},
        {"Chrome", "Budget - Google Sheets", nullptr, "sheets.google.com"},
        {"Chrome", "Plan - Google Docs", nullptr, "docs.google.com"},
        {"Chrome", "Google Maps", nullptr, "google.com"},
        {"Chrome", "Feed | LinkedIn", nullptr, "linkedin.com"},
        {"Chrome", "Home / X", nullptr, nullptr},
        {"Chrome", "Home on X - timeline", nullptr, "x.com"},
        {"Chrome", "Twitter", nullptr, "x.com"},
        {"Chrome", "Standup - Google Meet", nullptr, "meet.google.com"},
        {"Chrome", "Zoom Meeting", nullptr, "zoom.us"},
        {"Chrome", "GitHub and YouTube", nullptr, "github.com"},
        {"Chrome", "New Tab", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto url = c.url ? std::optional(QString::fromUtf8(c.url)) : std::nullopt;
        const auto domain = extractUrlDomain(QString::fromUtf8(c.app), QString::fromUtf8(c.title), url);
        if (c.expected)
            EXPECT_EQ(domain, QString::fromUtf8(c.expected)) << c.app << " / " << c.title;
        else
            EXPECT_EQ(domain, std::nullopt) << c.app << " / " << c.title;
    }
}

TEST(ExtractUrlDomain, ReadsOnlyTheBeginningOfAVeryLongTitleOrAddress) {
    // The host pattern's work grows with the square of a run of letters without a dot: only the
    // first 2 KiB are read, where a host stands.
    const QString run(100000, QLatin1Char('a'));
    EXPECT_EQ(extractUrlDomain(QStringLiteral("Chrome"), run + QStringLiteral(" example.com")), std::nullopt);
    EXPECT_EQ(
        extractUrlDomain(QStringLiteral("Chrome"), QStringLiteral("t"), QStringLiteral("https://") + run),
        std::nullopt);
    EXPECT_EQ(extractUrlDomain(QStringLiteral("Chrome"), QStringLiteral("docs.rs ") + run),
              QStringLiteral("docs.rs"));
}

} // namespace

} // namespace url_domain_test
