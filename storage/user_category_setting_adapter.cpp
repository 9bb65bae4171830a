/*
 * Describes how a `UserCategorySetting` is stored and converts it to columns and back. `mapping`
 * declares names and local types, while `write` and `read` move the values under those same column
 * names. The instantiation below them produces the base class code that relies on both, and
 * `adapterFor` hands out a single shared adapter. A new field has to be added in all three places
 * with an identical column name.
 */
#include "storage/user_category_setting_adapter.h"

using T = LocalValueType;

const ModelMapping& UserCategorySettingAdapter::mapping() const {
    // A function-local static: the builder runs once, on first use, and later calls return the
    // same object.
    static const ModelMapping mapping =
        ModelMappingBuilder("UserCategorySetting", "user_category_settings")
            .field("id", "id", T::text)
            .field("userId", "user_id", T::text)
            .field("categoryId", "category_id", T::integer)
            .field("isWorkCategory", "is_work_category", T::boolean)
            .field("isFocusCategory", "is_focus_category", T::boolean)
            .field("isDistractionCategory", "is_distraction_category", T::boolean)
            .field("createdAt", "created_at", T::dateTime)
            .field("updatedAt", "updated_at", T::dateTime)
            .build();
    return mapping;
}

template <typename Out>
void UserCategorySettingAdapter::write(const UserCategorySetting& s, Out& out) {
    out("id", s.id);
    out("user_id", s.userId);
    // Goes out as an ordinary value, matching the `T::integer` declared in `mapping`, and `read`
    // requires it to be present.
    out("category_id", s.categoryId);
    out("is_work_category", s.isWorkCategory);
    out("is_focus_category", s.isFocusCategory);
    out("is_distraction_category", s.isDistractionCategory);
    out("created_at", s.createdAt);
    out("updated_at", s.updatedAt);
}

template <typename In>
UserCategorySetting UserCategorySettingAdapter::read(const In& in) {
    // `category_id` is a plain integer here, not a link to a stored category.
    return UserCategorySetting{.id = in.optionalText("id"),
                               .userId = in.optionalText("user_id"),
                               .categoryId = in.requiredInteger("category_id"),
                               .isWorkCategory = in.boolean("is_work_category"),
                               .isFocusCategory = in.boolean("is_focus_category"),
                               .isDistractionCategory = in.boolean("is_distraction_category"),
                               .createdAt = in.optionalDate("created_at"),
                               .updatedAt = in.optionalDate("updated_at")};
}

// Must stay below `write` and `read`: their template bodies exist in this file and nowhere that
// other sources could see.
template class RecordAdapter<UserCategorySetting, UserCategorySettingAdapter>;

template <>
const ModelAdapter<UserCategorySetting>& adapterFor<UserCategorySetting>() {
    static const UserCategorySettingAdapter adapter;
    return adapter;
}
