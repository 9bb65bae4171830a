#pragma once

#include "models/category.h"
#include "models/tracking_rule.h"
#include "services/tracking/categorization_engine.h"
#include "services/tracking/single_criterion_rule.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The apps or websites of the quick classification: every item the sessions hold, filtered by the search
// text, each with the category the tracker's engine gives it and whether the user's own one-field mapping
// decides it. Rows are worked out only when asked for (as the list scrolls), with the engine the tracker
// already holds; nothing is read from the store.
class QuickClassifyModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        NameRole = Qt::DisplayRole,
        AvatarLetterRole = Qt::UserRole + 1, // the first character upper-cased, "?" for an empty name
        HasCategoryRole,                     // false before the engine is built
        CategoryNameRole,
        CategoryColorRole, // grey without a category
        OverriddenRole,
        // The index in `categories()` of the first category named as the resolved one; -1 for none.
        MappedCategoryRole,
    };

    // What a screen reader is told of a row besides the item and its category: the badge, and what
    // the keys do (with and without a mapping to reset).
    struct RowTexts {
        QString customOverride, systemDefault, mapHint, mapResetHint;
    };

    // What the rows are classified with.
    struct Classification {
        std::shared_ptr<const CategorizationEngine> engine; // null: not built yet
        std::vector<Category> categories;                   // the drop-down's choices, as read
        std::span<const TrackingRule> rules;                // read while it is set, not kept
        std::optional<QString> userId;
    };

    explicit QuickClassifyModel(RuleField field, QObject* parent = nullptr);

    RuleField field() const { return m_field; }
    // Every item, sorted as the read model gives them.
    void setItems(const QStringList& items);
    // The search field's text: trimmed and lower-cased, an item is listed when it contains it.
    void setQuery(const QString& text);
    const QString& query() const { return m_query; }
    // Repaints only the listed rows whose answer changes (a row not worked out yet was not shown).
    void setClassification(Classification classification);
    // Where the tracker's current engine is read when a row is worked out: one built after the last
    // classification (the tracker starting up) is taken as the rows are painted again.
    void setEngineSource(std::function<std::shared_ptr<const CategorizationEngine>()> source) {
        m_engineSource = std::move(source);
    }
    const std::vector<Category>& categories() const { return m_classification.categories; }
    void setRowTexts(RowTexts texts);

    // The item shown in `row`.
    QString itemAt(int row) const;
    int itemCount() const { return int(m_items.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    struct Resolved {
        std::shared_ptr<const Category> category;
        QColor color;
        int mappedIndex = -1;

        bool sameAnswer(const Resolved& other) const;
    };
    const Resolved& resolvedAt(int item) const;
    void refilter(const QString& previousQuery);

    RuleField m_field;
    QStringList m_items;
    QStringList m_lowerItems;
    std::vector<int> m_rows; // the listed items, by their index in m_items
    QString m_query;
    mutable Classification m_classification;   // its engine follows the source while rows are worked out
    QSet<QString> m_overridden;                // lower-cased values of the user's one-field mappings
    QHash<QString, int> m_categoryIndexByName; // first category of each display name
    mutable std::vector<std::optional<Resolved>> m_resolved;
    std::function<std::shared_ptr<const CategorizationEngine>()> m_engineSource;
    RowTexts m_texts;
};
