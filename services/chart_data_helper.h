#pragma once

#include "models/category.h"

#include <QColor>
#include <QString>

// Side-effect-free focus figures shared by the screens, the reports and the aggregation.
class ChartDataHelper {
public:
    static inline const QString kDeepWork = QStringLiteral("Deep Work");
    static inline const QString kOperations = QStringLiteral("Operations");
    static inline const QString kPersonal = QStringLiteral("Personal");
    static inline const QString kMiscellaneous = QStringLiteral("Miscellaneous");

    // Miscellaneous (9) and Do Not Track (10) always fall in "Miscellaneous"; the focus flag wins over work.
    static QString getFunctionalGroup(const Category* category);
    static QColor getGroupColor(const Category* category);
};
