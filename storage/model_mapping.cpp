/*
 * Translates a record's field names into either side's columns and builds the column list of a
 * cloud read.
 */
#include "storage/model_mapping.h"

#include "storage/model_dictionary.h"

std::optional<QString> ModelMapping::localColumnOf(const QString& field) const {
    for (const LocalColumn& c : localColumns)
        if (c.field == field)
            return c.column;
    return std::nullopt;
}

// For a task, `category` gives "category" here but "category_Category_local_id" locally, and
// `sourceTask` gives none.
std::optional<QString> ModelMapping::cloudColumnOf(const QString& field) const {
    for (const CloudColumn& c : cloudColumns)
        if (c.field == field)
            return c.column;
    return std::nullopt;
}

QString ModelMapping::cloudSelect() const {
    QStringList parts;
    for (const CloudColumn& c : cloudColumns) {
        if (!c.isAssociation()) {
            parts << c.column;
            continue;
        }
        // The backend embeds the associated row through the relation of `category_id`.
        const ModelMapping& target = supabaseModelDictionary().mapping(c.associatedType);
        QStringList embedded;
        // Goes one level deep: an association of the target itself would be listed as a plain
        // column.
        for (const CloudColumn& t : target.cloudColumns)
            embedded << t.column;
        // A task's category becomes "category:", the category's cloud table, then its columns in
        // parentheses.
        parts << c.field + QLatin1Char(':') + target.cloudTable + QLatin1Char('(') +
                     embedded.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return parts.join(QLatin1Char(','));
}
