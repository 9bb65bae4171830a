#include "storage/category_adapter.h"

using T = LocalValueType;

const ModelMapping& CategoryAdapter::mapping() const {
    static const ModelMapping mapping =
        ModelMappingBuilder("Category", "categories")
            .field("id", "id", T::integer)
            .field("userId", "user_id", T::text)
            .field("displayName", "display_name", T::text)
            .field("colorHex", "color_hex", T::text)
            .field("isFocusCategory", "is_focus_category", T::boolean)
            .field("isWorkCategory", "is_work_category", T::boolean)
            .field("enableIdleDetection", "enable_idle_detection", T::boolean)
            .field("isDistractionCategory", "is_distraction_category", T::boolean)
            .build();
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
