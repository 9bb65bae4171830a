#pragma once

#include <QString>

// What a piece of feedback is about; stored by its name.
enum class FeedbackCategory { bug, idea, other };

inline QString feedbackCategoryName(FeedbackCategory category) {
    switch (category) {
    case FeedbackCategory::bug:
        return QStringLiteral("bug");
    case FeedbackCategory::idea:
        return QStringLiteral("idea");
    case FeedbackCategory::other:
        break;
    }
    return QStringLiteral("other");
}
