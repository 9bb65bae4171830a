#pragma once

#include "controllers/integrations/integration_tile.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// One input of a connect dialog.
struct TokenField {
    QString name;     // ends the field's control name ("token" gives "asana-token-field")
    QString hintWord; // ends its hint's text key ("token_hint" gives "asana_connect_dialog_token_hint")
    bool obscured = false;
};

// What sets one connect dialog of a pasted credential apart: the page where the credential is
// made, and the fields. The texts and control names follow from the tile's words.
struct TokenTileKind {
    IntegrationTile tile;
    // The page the link opens; none when it is a sign-in page that the service makes afresh at
    // every press (its code, not a token, is pasted back).
    std::optional<QUrl> credentialPage;
    std::vector<TokenField> fields;

    bool pastesCode() const { return !credentialPage; }
    // "asana-get-token-link" / "teams-get-code-link".
    QString linkControl() const;
    // "asana_connect_dialog_get_token" / "teams_connect_dialog_get_code".
    QString linkTextKey() const;
};

// The eight tiles connected with a pasted token or code, and the Outlook Calendar tile, whose dialog
// takes the code of Microsoft's sign-in page the same way.
const std::vector<TokenTileKind>& tokenTileKinds();
// None for a tile whose dialog is of another kind.
const TokenTileKind* tokenTileKind(IntegrationTile tile);
