#pragma once

#include "fakes/fake_drive_api.h"

// Dropbox API version 2 on one loopback server that plays both the RPC and the content host:
// the current account, upload, list_folder (409 while no file was ever stored), download and
// delete_v2 of files in any folder.
class FakeDropboxApi : public FakeDriveApi {
  public:
    FakeDropboxApi();
    std::optional<QString> displayName = QStringLiteral("Ada Lovelace");
    // Other entries of the listing, e.g. folders: {".tag": "folder", …}.
    std::vector<Json> extraEntries;

    static Json fileJson(const File& file);
};
