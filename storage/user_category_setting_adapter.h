/*
 * Declares the adapter that moves a `UserCategorySetting` to and from its stored columns, and the
 * `adapterFor` specialization that returns it.
 */
#pragma once

#include "models/user_category_setting.h"
#include "storage/record_adapter.h"

// `UserCategorySetting` in its local table and its cloud table.
class UserCategorySettingAdapter final
    : public RecordAdapter<UserCategorySetting, UserCategorySettingAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const UserCategorySetting& record, Out& out);
    template <typename In>
    static UserCategorySetting read(const In& in);
};

// The matching instantiation sits in the source file beside the template bodies; without this
// line, includers could try to instantiate the base themselves.
extern template class RecordAdapter<UserCategorySetting, UserCategorySettingAdapter>;

template <>
const ModelAdapter<UserCategorySetting>& adapterFor<UserCategorySetting>();
