/*
 * Gathers the record types' mappings into one dictionary, shared by the local and the cloud side,
 * and finds a mapping by its type name.
 */
#include "storage/model_dictionary.h"

#include "storage/adapters.h"

#include <stdexcept>

namespace {

const ModelDictionary& allTypes() {
    // Built on the first call. It keeps bare pointers, so every adapter's mapping must live as
    // long as the dictionary.
    static const ModelDictionary dictionary({
        &adapterFor<AppSession>().mapping(),
        &adapterFor<CategorizationRequest>().mapping(),
        &adapterFor<Category>().mapping(),
        &adapterFor<DailySummary>().mapping(),
        &adapterFor<FeedbackEntry>().mapping(),
        &adapterFor<HourlyAppAggregate>().mapping(),
        &adapterFor<HourlyCategoryAggregate>().mapping(),
        &adapterFor<Task>().mapping(),
        &adapterFor<TrackingRule>().mapping(),
        &adapterFor<UserCategorySetting>().mapping(),
    });
    return dictionary;
}

} // namespace

// The match is exact: "Task" is found, while its cloud table's name "tasks" throws.
const ModelMapping& ModelDictionary::mapping(const QString& typeName) const {
    for (const ModelMapping* m : m_mappings)
        if (m->typeName == typeName)
            return *m;
    throw std::out_of_range("no mapping for record type " + typeName.toStdString());
}

const ModelDictionary& sqliteModelDictionary() { return allTypes(); }

const ModelDictionary& supabaseModelDictionary() { return allTypes(); }
