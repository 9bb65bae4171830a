#include "controllers/categories/title_pattern_check.h"

#include "services/tracking/categorization_engine.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 kProbeBudgetMs = 100;

// Titles on which nested or overlapping repeats backtrack without end: long runs of one kind of
// character that end in one that does not fit, and a few ordinary titles.
const QStringList& probeTitles() {
    static const QStringList titles = [] {
        QStringList list;
        for (const QString& run :
             {QStringLiteral("a"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral("a "),
              QStringLiteral("ab"), QStringLiteral("-"), QStringLiteral(".")}) {
            const QString body = run.repeated(48 / run.size());
            list << body << body + QStringLiteral("!") << body + QStringLiteral("\u00e9");
        }
        list << QStringLiteral("main.cpp - quarn - Visual Studio Code")
             << QStringLiteral("Inbox (3) - someone@example.com - Mail")
             << QStringLiteral("github.com | Pull requests · example/project");
        return list;
    }();
    return titles;
}

} // namespace

std::optional<TitlePatternProblem> checkTitlePattern(const QString& pattern) {
    const QRegularExpression compiled = CategorizationEngine::titlePattern(pattern);
    // What the tracker puts in front of every pattern (its bound): positions are counted without it.
    const QString bound = CategorizationEngine::titlePattern(QString()).pattern();
    if (!compiled.isValid())
        return TitlePatternProblem{TitlePatternProblem::Kind::invalid, compiled.errorString(),
                                   std::max<qsizetype>(1, compiled.patternErrorOffset() - bound.size() + 1)};

    // The pattern or nothing, anchored at each start position in turn (as the tracker's search tries
    // them): it always matches, unless the matching work hit the bound, which reads as no match.
    // Settings such as (*LIMIT_MATCH=…) must stay at the very start, so they go in front of the group.
    static const QRegularExpression leadingSettings(QStringLiteral("^(?:\\(\\*[A-Z_0-9]+(?:=\\d+)?\\))*"));
    const qsizetype settingsEnd = leadingSettings.match(pattern).capturedEnd();
    QRegularExpression probe(bound + pattern.left(settingsEnd) + QStringLiteral("(?:") +
                                 pattern.mid(settingsEnd) + QStringLiteral(")|"),
                             compiled.patternOptions());
    if (!probe.isValid())
        return std::nullopt; // nothing to probe with: the pattern itself compiled, so it is kept
    probe.optimize();
    // A costly but bounded pattern must not hold the window either: past the budget the probing stops.
    QElapsedTimer spent;
    spent.start();
    for (const QString& title : probeTitles()) {
        for (qsizetype at = 0; at <= title.size(); ++at)
            if (!probe
                     .match(title, at, QRegularExpression::NormalMatch,
                            QRegularExpression::AnchorAtOffsetMatchOption)
                     .hasMatch())
                return TitlePatternProblem{TitlePatternProblem::Kind::runaway, QString(), 0};
        if (spent.elapsed() > kProbeBudgetMs)
            break;
    }
    return std::nullopt;
}
