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

// An address of four numbers 0..255 is a host, though its last part is a number.
bool isIpv4Address(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.size() > 3 || value < 0 || value > 255)
            return false;
    }
    return true;
}

// A dotted word whose last part does not begin with a letter is a number ("3.12", "v2.0", "1.5x"), not
// a domain: every top-level domain begins with one.
bool isNumber(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || isIpv4Address(host))
        return false;
    qsizetype end = host.size();
    while (end > 0 && host.at(end - 1) == QLatin1Char('.'))
        --end;
    const qsizetype dot = host.lastIndexOf(QLatin1Char('.'), end - 1);
    return dot + 1 >= end || !host.at(dot + 1).isLetter();
}

// The first dotted word of `text` that is not a number.
std::optional<QString> hostIn(const QString& text) {
    QRegularExpressionMatchIterator matches = hostPattern().globalMatch(text.left(kReadLimit));
    while (matches.hasNext()) {
        const QString host = matches.next().captured(1);
        if (!isNumber(host))
            return host.toLower();
    }
    return std::nullopt;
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
