#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// What sets one single-account import service apart as data: its ids and names, the entries it
// keeps, which of them mean "connected", and where its API answers. The services' requests differ
// in kind and live in their own classes.
struct ImportServiceDescriptor {
    enum class Store { credentials, preferences };
    struct Entry {
        QString key;
        Store store;
    };

    QString providerId;         // the cards' provider: "asana"
    QString name;               // in messages: "Asana is not connected"
    std::vector<Entry> entries; // everything the service keeps, in the order `disconnect` removes it
    QStringList connectedWhen;  // credential entries that must all exist
    QString accountNameKey;     // the preference with the account name
    QUrl apiBase;               // the real API; tests pass a local fake instead

    bool isCredential(const QString& key) const;
    QStringList credentialKeys() const;
};

// The ten import services.
namespace ImportServices {
const ImportServiceDescriptor& asana();
const ImportServiceDescriptor& github();
const ImportServiceDescriptor& jira();
const ImportServiceDescriptor& linear();
const ImportServiceDescriptor& monday();
const ImportServiceDescriptor& notion();
const ImportServiceDescriptor& slack();
const ImportServiceDescriptor& teams();
const ImportServiceDescriptor& todoist();
const ImportServiceDescriptor& trello();
} // namespace ImportServices
