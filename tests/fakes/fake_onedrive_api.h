#pragma once

#include "fakes/fake_drive_api.h"

// Microsoft Graph version 1.0 on a loopback server: the user, the simple upload into the
// application folder (201 for a new item, 200 for a replaced one), its children (404 while nothing
// was ever stored), content through a redirect to a pre-authenticated address on the same server,
// and delete.
class FakeOneDriveApi : public FakeDriveApi {
  public:
    FakeOneDriveApi();
    std::optional<QString> displayName = QStringLiteral("Ada Lovelace");
    std::optional<QString> userPrincipalName = QStringLiteral("ada@example.com");
    // Other items of the listing, e.g. folders (no "file" member).
    std::vector<Json> extraItems;
    // Items leave out "createdDateTime" and carry only "lastModifiedDateTime".
    bool onlyModifiedTimes = false;

    Json itemJson(const File& file) const;
};
