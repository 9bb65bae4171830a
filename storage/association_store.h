#pragma once

#include "models/category.h"

#include <QtGlobal>

#include <memory>

struct Task;

// What the adapters need of the store while they turn records into rows and back:
// storing an associated record that has no local key yet, and finding a record by
// its local key.
class AssociationStore {
public:
    virtual ~AssociationStore() = default;

    // Upserts the record (matched by its id) and returns the key of its row.
    virtual qint64 storeAssociation(const Category& record) = 0;
    virtual qint64 storeAssociation(const Task& record) = 0;

    // The record whose `primaryKey` is `key`, or null when there is none.
    virtual std::shared_ptr<const Category> categoryByPrimaryKey(qint64 key) = 0;
    virtual std::shared_ptr<const Task> taskByPrimaryKey(qint64 key) = 0;
};
