#pragma once

#include "storage/cloud_row_reader.h"
#include "storage/cloud_row_writer.h"
#include "storage/local_row_reader.h"
#include "storage/local_row_writer.h"
#include "storage/model_adapter.h"

// The four conversions of an adapter, built from the adapter's two column lists:
// `Derived::write(record, out)` names the columns of both rows in order, and
// `Derived::read(in)` builds a record from either side's reader. Keeping one list
// per direction keeps the local and cloud rows from drifting apart.
template <typename T, typename Derived>
class RecordAdapter : public ModelAdapter<T> {
public:
    nlohmann::ordered_json toSupabase(const T& record) const override {
        CloudRowWriter out;
        Derived::write(record, out);
        return out.row();
    }

    T fromSupabase(const nlohmann::ordered_json& row) const override {
        return Derived::read(CloudRowReader(row, this->mapping().typeName));
    }

    SqlRow toSqlite(const T& record, AssociationStore& store) const override {
        LocalRowWriter out(store);
        Derived::write(record, out);
        return out.row();
    }

    T fromSqlite(const SqlRow& row, AssociationStore& store) const override {
        const LocalRowReader in(row, this->mapping().typeName, store);
        T record = Derived::read(in);
        record.primaryKey = in.primaryKey();
        return record;
    }
};
