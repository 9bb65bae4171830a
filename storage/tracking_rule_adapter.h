/*
 * Declares the adapter between `TrackingRule` and its stored columns, along with the `adapterFor`
 * specialization through which callers reach it.
 */
#pragma once

#include "models/tracking_rule.h"
#include "storage/record_adapter.h"

// `TrackingRule` in its local table and its cloud table.
class TrackingRuleAdapter final : public RecordAdapter<TrackingRule, TrackingRuleAdapter> {
public:
    const ModelMapping& mapping() const override;
    template <typename Out>
    static void write(const TrackingRule& record, Out& out);
    template <typename In>
    static TrackingRule read(const In& in);
};

// Keeps including files from instantiating the base themselves, as they cannot see the bodies of
// `write` and `read`.
extern template class RecordAdapter<TrackingRule, TrackingRuleAdapter>;

template <>
const ModelAdapter<TrackingRule>& adapterFor<TrackingRule>();
