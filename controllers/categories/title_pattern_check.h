#pragma once

#include <QString>

#include <optional>

// What is wrong with a window-title pattern typed into the rule form.
struct TitlePatternProblem {
    enum class Kind {
        invalid, // it does not compile: the rule would never match
        runaway, // it gives up on ordinary titles at the tracker's match limit: it would never match there
    };
    Kind kind;
    QString message;    // the compiler's message (invalid only)
    qsizetype position; // 1-based character of the pattern where compiling failed (invalid only)
};

// Compiles the pattern exactly as the tracker does (same options, same bound on matching work) and tries
// it on a few titles that make badly nested repeats run away, each attempt stopped by that bound, so the
// check itself never hangs. None when the pattern is fine.
std::optional<TitlePatternProblem> checkTitlePattern(const QString& pattern);
