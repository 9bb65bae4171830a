#include "services/tracking/url_domain.h"

#include <QRegularExpression>

#include <array>

namespace {

const QRegularExpression& hostPattern() {
    // Built once: it is used at every poll, several times per poll.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?:https?://)?(?:www\.)?([a-zA-Z0-9][-a-zA-Z0-9]*\.[a-zA-Z0-9.-]+|localhost)(?::\d+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The host pattern backtracks over a long run of letters without a dot at every start position, so
// its work grows with the square of the length: only the beginning of a title or address is read,
// where the host stands.
constexpr qsizetype kReadLimit = 2048;

std::optional<QString> hostIn(const QString& text) {
    const QRegularExpressionMatch match = hostPattern().match(text.left(kReadLimit));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLower();
}

struct Keyword {
    const char* word;
    const char* domain;
};

std::optional<QString> domainOfKeywords(const QString& lowerTitle) {
    const auto has = [&](const char* word) { return lowerTitle.contains(QLatin1String(word)); };
    const auto firstOf = [&](const auto& table) -> std::optional<QString> {
        for (const Keyword& k : table)
            if (has(k.word))
                return QString::fromLatin1(k.domain);
        return std::nullopt;
    };
    static constexpr std::array<Keyword, 7> leading{{{"github", "github.com"},
                                                     {"stackoverflow", "stackoverflow.com"},
                                                     {"stack overflow", "stackoverflow.com"},
                                                     {"youtube", "youtube.com"},
                                                     {"figma", "figma.com"},
                                                     {"notion", "notion.so"},
                                                     {"slack", "slack.com"}}};
    if (auto domain = firstOf(leading))
        return domain;
    if (has("gmail") || has("google mail"))
        return QStringLiteral("mail.google.com");
    if (has("google search") || has("google maps") || has("google docs") || has("google sheets")) {
        if (has("search"))
            return QStringLiteral("google.com/search");
        if (has("docs"))
            return QStringLiteral("docs.google.com");
        if (has("sheets"))
            return QStringLiteral("sheets.google.com");
        return QStringLiteral("google.com");
    }
    static constexpr std::array<Keyword, 6> trailing{{{"linkedin", "linkedin.com"},
                                                      {"twitter", "x.com"},
                                                      {" x ", "x.com"},
                                                      {"meet.google", "meet.google.com"},
                                                      {"google meet", "meet.google.com"},
                                                      {"zoom", "zoom.us"}}};
    return firstOf(trailing);
}

} // namespace

bool isBrowserApp(const QString& appName) {
    const QString lower = appName.toLower();
    for (const char* word : {"chrome", "safari", "firefox", "edge", "browser"})
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

std::optional<QString> extractUrlDomain(const QString& appName, const QString& windowTitle,
                                        const std::optional<QString>& url) {
    if (!isBrowserApp(appName))
        return std::nullopt;
    if (url && !url->isEmpty())
        if (auto host = hostIn(*url))
            return host;
    if (auto host = hostIn(windowTitle))
        return host;
    return domainOfKeywords(windowTitle.left(kReadLimit).toLower());
}
