#pragma once

#include "storage/model_mapping.h"

#include <QString>

#include <vector>

// The record types a side knows, with their mappings, in a fixed order:
// AppSession, CategorizationRequest, Category, DailySummary, FeedbackEntry,
// HourlyAppAggregate, HourlyCategoryAggregate, Task, TrackingRule, UserCategorySetting.
class ModelDictionary {
public:
    explicit ModelDictionary(std::vector<const ModelMapping*> mappings) : m_mappings(std::move(mappings)) {}

    const std::vector<const ModelMapping*>& mappings() const { return m_mappings; }
    // Throws std::out_of_range for a type the dictionary does not know.
    const ModelMapping& mapping(const QString& typeName) const;

private:
    std::vector<const ModelMapping*> m_mappings;
};

// Both sides know every record type; which ones reach the cloud is the repository's routing.
const ModelDictionary& sqliteModelDictionary();
const ModelDictionary& supabaseModelDictionary();
