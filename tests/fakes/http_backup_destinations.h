/*
 * Gives tests one table row per token destination, so the same test body can run against Dropbox,
 * Google Drive and OneDrive. A test makes the fake from a row, passes its address to
 * makeDestination, and uses the method and path pairs to aim a forced answer at one kind of
 * request. The rows hold factories instead of objects, so each use can start with a new fake and
 * destination.
 */
#pragma once

#include "fakes/fake_dropbox_api.h"
#include "fakes/fake_google_drive_api.h"
#include "fakes/fake_onedrive_api.h"
#include "services/backup/dropbox_backup_service.h"
#include "services/backup/google_drive_backup_service.h"
#include "services/backup/onedrive_backup_service.h"

#include <functional>
#include <memory>
#include <vector>

// The three token destinations, each with the fake of its service: what tests of the shared
// request rules run through.
struct HttpBackupDestinationKind {
    const char* providerId;
    const char* displayName;
    std::function<std::unique_ptr<FakeDriveApi>()> makeFake;
    // The destination over the service at `baseUrl`.
    std::function<std::shared_ptr<HttpBackupDestination>(
        std::shared_ptr<PreferencesStore>, std::shared_ptr<CredentialStore>, const QString& baseUrl)>
        makeDestination;
    // Method and path of the upload, listing and download requests (for forced answers).
    std::pair<QByteArray, QByteArray> upload, list, download;
};

// Some paths hold fixed values: the OneDrive upload names quarn_backup_20260305_140709.sqlite, and
// the Google Drive and OneDrive downloads name the ids file-1 and ITEM!1. The Dropbox requests are
// all POST, so only the path tells them apart.
inline std::vector<HttpBackupDestinationKind> httpBackupDestinationKinds() {
    return {
        {"dropbox",
         "Dropbox",
         [] { return std::make_unique<FakeDropboxApi>(); },
         [](auto preferences, auto credentials, const QString& url) {
             // This constructor takes two addresses, and the one fake answers for both.
             return std::make_shared<DropboxBackupService>(preferences, credentials, nullptr, url, url);
         },
         {"POST", "/2/files/upload"},
         {"POST", "/2/files/list_folder"},
         {"POST", "/2/files/download"}},
        {"gdrive",
         "Google Drive",
         [] { return std::make_unique<FakeGoogleDriveApi>(); },
         [](auto preferences, auto credentials, const QString& url) {
             return std::make_shared<GoogleDriveBackupService>(preferences, credentials, nullptr, url);
         },
         {"POST", "/upload/drive/v3/files"},
         {"GET", "/drive/v3/files"},
         {"GET", "/drive/v3/files/file-1"}},
        {"onedrive",
         "OneDrive",
         [] { return std::make_unique<FakeOneDriveApi>(); },
         [](auto preferences, auto credentials, const QString& url) {
             return std::make_shared<OneDriveBackupService>(preferences, credentials, nullptr, url);
         },
         {"PUT", "/v1.0/me/drive/special/approot:/quarn_backup_20260305_140709.sqlite:/content"},
         {"GET", "/v1.0/me/drive/special/approot/children"},
         {"GET", "/v1.0/me/drive/items/ITEM!1/content"}},
    };
}
