#include "services/chart_data_helper.h"

QString ChartDataHelper::getFunctionalGroup(const Category* category) {
    if (!category || category->id == 9 || category->id == 10)
        return kMiscellaneous;
    if (category->isFocusCategory)
        return kDeepWork;
    if (category->isWorkCategory)
        return kOperations;
    return kPersonal;
}

QColor ChartDataHelper::getGroupColor(const Category* category) {
    const QString group = getFunctionalGroup(category);
    if (group == kDeepWork)
        return QColor::fromRgba(0xFF10AC84);
    if (group == kOperations)
        return QColor::fromRgba(0xFF54A0FF);
    if (group == kPersonal)
        return QColor::fromRgba(0xFFFF4757);
    return QColor::fromRgba(0xFF8395A7);
}
