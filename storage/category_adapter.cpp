#include "storage/category_adapter.h"

using T = LocalValueType;

const ModelMapping& CategoryAdapter::mapping() const {
    static const ModelMapping mapping{
        .typeName = QStringLiteral("Category"),
        .cloudTable = QStringLiteral("categories"),
        .cloudColumns = {cloudColumn("id", "id"), cloudColumn("userId", "user_id"),
                         cloudColumn("displayName", "display_name"), cloudColumn("colorHex", "color_hex"),
                         cloudColumn("isFocusCategory", "is_focus_category"),
                         cloudColumn("isWorkCategory", "is_work_category"),
                         cloudColumn("enableIdleDetection", "enable_idle_detection"),
                         cloudColumn("isDistractionCategory", "is_distraction_category")},
        .localColumns = {localPrimaryKey(), localColumn("id", "id", T::integer),
                         localColumn("userId", "user_id", T::text),
                         localColumn("displayName", "display_name", T::text),
                         localColumn("colorHex", "color_hex", T::text),
                         localColumn("isFocusCategory", "is_focus_category", T::boolean),
                         localColumn("isWorkCategory", "is_work_category", T::boolean),
                         localColumn("enableIdleDetection", "enable_idle_detection", T::boolean),
                         localColumn("isDistractionCategory", "is_distraction_category", T::boolean)},
    };
    return mapping;
}

template <typename Out>
void CategoryAdapter::write(const Category& c, Out& out) {
    out("id", c.id);
    out("user_id", c.userId);
    out("display_name", c.displayName);
    out("color_hex", c.colorHex);
    out("is_focus_category", c.isFocusCategory);
    out("is_work_category", c.isWorkCategory);
    out("enable_idle_detection", c.enableIdleDetection);
    out("is_distraction_category", c.isDistractionCategory);
}

template <typename In>
Category CategoryAdapter::read(const In& in) {
    return Category{.id = in.optionalInteger("id"),
                    .userId = in.optionalText("user_id"),
                    .displayName = in.requiredText("display_name"),
                    .colorHex = in.requiredText("color_hex"),
                    .isFocusCategory = in.boolean("is_focus_category"),
                    .isWorkCategory = in.boolean("is_work_category"),
                    .enableIdleDetection = in.boolean("enable_idle_detection"),
                    .isDistractionCategory = in.boolean("is_distraction_category")};
}

template class RecordAdapter<Category, CategoryAdapter>;

template <>
const ModelAdapter<Category>& adapterFor<Category>() {
    static const CategoryAdapter adapter;
    return adapter;
}
