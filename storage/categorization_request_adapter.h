#pragma once

#include "models/categorization_request.h"
#include "storage/record_adapter.h"

// `CategorizationRequest` in its local table and its cloud table.
class CategorizationRequestAdapter final
    : public RecordAdapter<CategorizationRequest, CategorizationRequestAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const CategorizationRequest& record, Out& out);
    template <typename In>
    static CategorizationRequest read(const In& in);
};

extern template class RecordAdapter<CategorizationRequest, CategorizationRequestAdapter>;

template <>
const ModelAdapter<CategorizationRequest>& adapterFor<CategorizationRequest>();
