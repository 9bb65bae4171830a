#pragma once

#include "models/app_session.h"
#include "storage/record_adapter.h"

// `AppSession` in its local table and its cloud table.
class AppSessionAdapter final : public RecordAdapter<AppSession, AppSessionAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const AppSession& record, Out& out);
    template <typename In>
    static AppSession read(const In& in);
};

extern template class RecordAdapter<AppSession, AppSessionAdapter>;

template <>
const ModelAdapter<AppSession>& adapterFor<AppSession>();
