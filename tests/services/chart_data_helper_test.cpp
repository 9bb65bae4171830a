#include "services/chart_data_helper.h"

#include <gtest/gtest.h>

TEST(ChartDataHelper, FunctionalGroupsAndColours) {
    const auto category = [](qint64 id, bool focus, bool work) {
        return Category{.id = id, .displayName = QStringLiteral("c"), .colorHex = QStringLiteral("#000000"),
                        .isFocusCategory = focus, .isWorkCategory = work};
    };
    const Category both = category(1, true, true), work = category(2, false, true), personal = category(3, false, false),
                   doNotTrack = category(10, true, true), misc = category(9, false, true);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&both), ChartDataHelper::kDeepWork);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&work), ChartDataHelper::kOperations);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&personal), ChartDataHelper::kPersonal);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&doNotTrack), ChartDataHelper::kMiscellaneous);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(&misc), ChartDataHelper::kMiscellaneous);
    EXPECT_EQ(ChartDataHelper::getFunctionalGroup(nullptr), ChartDataHelper::kMiscellaneous);
    EXPECT_EQ(ChartDataHelper::getGroupColor(nullptr).rgba(), 0xFF8395A7u);
    EXPECT_EQ(ChartDataHelper::getGroupColor(&both).rgba(), 0xFF10AC84u);
}
