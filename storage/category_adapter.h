#pragma once

#include "models/category.h"
#include "storage/record_adapter.h"

// `Category` in its local table and its cloud table.
class CategoryAdapter final : public RecordAdapter<Category, CategoryAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const Category& record, Out& out);
    template <typename In>
    static Category read(const In& in);
};

extern template class RecordAdapter<Category, CategoryAdapter>;

template <>
const ModelAdapter<Category>& adapterFor<Category>();
