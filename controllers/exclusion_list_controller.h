#pragma once

#ifndef Q_MOC_RUN // moc cannot read the C++20 concepts of the provider graph
#include "platform/providers/provider_container.h"
#endif

#include <QCoroTask>
#include <QObject>
#include <QStringList>

// The exclusion dialog of the preferences screen over one list ("blacklist_apps" or
// "blacklist_domains"): the list read when it opened (the built-in defaults while the key is unset),
// and its changes, each written at once as the whole list and followed by the tracker's reload, so
// the next poll already follows it. Closing writes nothing.
class ExclusionListController : public QObject {
    Q_OBJECT
  public:
    enum class Kind { applications, domains };

    ExclusionListController(ProviderContainer& container, Kind kind, QObject* parent = nullptr);

    static QString preferenceKey(Kind kind);
    const QStringList& entries() const { return m_entries; }
    // A write and reload is running.
    bool isSaving() const { return m_saving > 0; }

    // False (nothing changes) for blank text or an entry that is there already with the same letters
    // and case; true once the trimmed text was appended, stored and the tracker reloaded.
    QCoro::Task<bool> add(QString text);
    QCoro::Task<void> removeAt(int index);

  signals:
    // The list was written and the tracker reloaded: redraw.
    void changed();

  private:
    QCoro::Task<void> saveAndReload();

    ProviderContainer& m_container;
    Kind m_kind;
    QStringList m_entries;
    int m_saving = 0;
};
