#pragma once

#include "storage/local_query.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Whose records a local read keeps.
class RecordOwner {
  public:
    // Every record, whoever owns it.
    static RecordOwner anyone() { return RecordOwner(false, std::nullopt); }
    // The user's records and the records of nobody; while nobody is signed in (`userId` absent), only the
    // records of nobody. A previous account's rows left in the database are not kept.
    static RecordOwner user(std::optional<QString> userId) { return RecordOwner(true, std::move(userId)); }

    // The conditions on `userId` of each alternative a record may meet (none for anyone). Each alternative
    // is an equality, so a read can use an index that begins with the owner column.
    std::vector<std::vector<LocalQuery::Condition>> alternatives() const {
        if (!m_filtered)
            return {{}};
        const QString field = QStringLiteral("userId");
        std::vector<std::vector<LocalQuery::Condition>> out;
        if (m_userId)
            out.push_back({{.field = field, .value = *m_userId}});
        out.push_back({{.field = field, .value = SqlValue{}}}); // no owner
        return out;
    }

  private:
    RecordOwner(bool filtered, std::optional<QString> userId)
        : m_filtered(filtered), m_userId(std::move(userId)) {}

    bool m_filtered;
    std::optional<QString> m_userId;
};
