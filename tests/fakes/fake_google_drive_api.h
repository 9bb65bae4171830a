#pragma once

#include "fakes/fake_drive_api.h"

// Google Drive API version 3 on a loopback server: about, multipart upload into the
// application-data space, the listing of that space, download (alt=media) and delete.
class FakeGoogleDriveApi : public FakeDriveApi {
  public:
    FakeGoogleDriveApi();
    std::optional<QString> displayName = QStringLiteral("Ada Lovelace");
    std::optional<QString> emailAddress = QStringLiteral("ada@example.com");
    // The metadata part of the last upload, as sent.
    Json lastMetadata;

    static Json fileJson(const File& file);
};
