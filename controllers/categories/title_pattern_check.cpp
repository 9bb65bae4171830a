#include "controllers/categories/title_pattern_check.h"

#include "services/tracking/categorization_engine.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 kProbeBudgetMs = 100;

constexpr int kRunLength = 48;
constexpr int kMaxPatternRuns = 24;

// Titles on which nested or overlapping repeats backtrack without end: long runs of one kind of
// character that end in one that does not fit. The runs are made of what the pattern itself names (its
// letters and digits, alone and in the pairs it writes them in), then of common kinds of characters.
QStringList probeTitles(const QString& pattern) {
    QStringList runs;
    const auto add = [&runs](const QString& run) {
        if (!runs.contains(run, Qt::CaseInsensitive))
            runs << run;
    };
    for (qsizetype i = 0; i < pattern.size() && runs.size() < kMaxPatternRuns; ++i) {
        const bool escaped = i > 0 && pattern[i - 1] == u'\\';
        if (!pattern[i].isLetterOrNumber() || escaped)
            continue;
        add(pattern.mid(i, 1));
        if (i + 1 < pattern.size() && pattern[i + 1].isLetterOrNumber())
            add(pattern.mid(i, 2));
    }
    for (const QString& run :
         {QStringLiteral("a"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral("a "),
          QStringLiteral("ab"), QStringLiteral("-"), QStringLiteral(".")})
        add(run);
    QStringList titles;
    for (const QString& run : runs) {
        const QString body = run.repeated(kRunLength / run.size());
        titles << body << body + QStringLiteral("!") << body + QStringLiteral("\u00e9");
    }
    titles << QStringLiteral("main.cpp - quarn - Visual Studio Code")
           << QStringLiteral("Inbox (3) - someone@example.com - Mail")
           << QStringLiteral("github.com | Pull requests · example/project");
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
    for (const QString& title : probeTitles(pattern)) {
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
