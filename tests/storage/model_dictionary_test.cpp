#include "storage/model_dictionary.h"

#include "sample_records.h"

#include <gtest/gtest.h>

namespace model_dictionary_test {

namespace {

// Stores associations nowhere: every associated record gets key 1.
class NullAssociations final : public AssociationStore {
public:
    qint64 storeAssociation(const Category&) override { return 1; }
    qint64 storeAssociation(const Task&) override { return 1; }
    std::shared_ptr<const Category> categoryByPrimaryKey(qint64) override { return nullptr; }
    std::shared_ptr<const Task> taskByPrimaryKey(qint64) override { return nullptr; }
};

} // namespace

TEST(ModelDictionary, BothSidesKnowAllTenTypesInOrder) {
    const QStringList expected = {
        "AppSession",         "CategorizationRequest",   "Category", "DailySummary", "FeedbackEntry",
        "HourlyAppAggregate", "HourlyCategoryAggregate", "Task",     "TrackingRule", "UserCategorySetting"};
    for (const ModelDictionary* dictionary : {&sqliteModelDictionary(), &supabaseModelDictionary()}) {
        QStringList names;
        for (const ModelMapping* m : dictionary->mappings())
            names << m->typeName;
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(supabaseModelDictionary().mapping("DailySummary").cloudTable, "daily_summaries");
    EXPECT_THROW(sqliteModelDictionary().mapping("Nope"), std::out_of_range);
}

// The rows the adapters write carry exactly the columns their maps declare, in order.
TEST(ModelDictionary, ColumnMapsMatchTheRowsWritten) {
    NullAssociations associations;
    SampleRecords::forEach([&](const auto& record) {
        using T = std::decay_t<decltype(record)>;
        const ModelAdapter<T>& adapter = adapterFor<T>();
        const ModelMapping& mapping = adapter.mapping();
        SCOPED_TRACE(mapping.typeName.toStdString());

        QStringList declaredLocal, written;
        for (const LocalColumn& c : mapping.localColumns)
            declaredLocal << c.column;
        EXPECT_EQ(declaredLocal.takeFirst(), "_local_id");
        const SqlRow row = adapter.toSqlite(record, associations);
        for (const auto& [column, value] : row.columns())
            written << column;
        EXPECT_EQ(written, declaredLocal);

        QStringList declaredCloud, sent;
        for (const CloudColumn& c : mapping.cloudColumns)
            if (!c.isAssociation())
                declaredCloud << c.column;
        const nlohmann::ordered_json json = adapter.toSupabase(record);
        for (const auto& [key, value] : json.items())
            sent << QString::fromStdString(key);
        EXPECT_EQ(sent, declaredCloud);
    });
}

TEST(ModelDictionary, FieldsMapToTheColumnsOfEachSide) {
    const ModelMapping& rule = adapterFor<TrackingRule>().mapping();
    EXPECT_EQ(rule.localColumnOf("urlDomain"), "url_domain");
    EXPECT_EQ(rule.cloudColumnOf("urlDomain"), "url_domain");
    EXPECT_EQ(rule.localColumnOf("category"), "category_Category_local_id");
    EXPECT_EQ(rule.localColumnOf("primaryKey"), "_local_id");
    EXPECT_FALSE(rule.localColumnOf("categoryId")); // derived from the category locally
    EXPECT_FALSE(rule.cloudColumnOf("primaryKey"));
    EXPECT_FALSE(adapterFor<Task>().mapping().cloudColumnOf("sourceTask"));
    EXPECT_FALSE(adapterFor<CategorizationRequest>().mapping().localColumnOf("userId"));
}

} // namespace model_dictionary_test
