#pragma once

#include <QString>

#include <optional>
#include <vector>

// The agreement line shown while registering: a text whose placeholders "{terms}" and
// "{privacy}" become links to the product web site's pages.
class SignupAgreement {
  public:
    struct Link {
        QString placeholder; // "{terms}"
        QString text;        // what the link shows
        QString url;         // what it opens
    };
    // One run of the line: plain text, or a link when `url` is set.
    struct Piece {
        QString text;
        std::optional<QString> url;
        bool isLink() const { return url.has_value(); }
        bool operator==(const Piece&) const = default;
    };

    // The terms and privacy links in the current language, in this order.
    static std::vector<Link> links();
    // Cuts `text` into pieces, in the text's own order: each placeholder found becomes its
    // link (as often as it occurs); the rest stays plain. An empty text gives no pieces.
    static std::vector<Piece> split(const QString& text, const std::vector<Link>& links);
    // The current language's agreement text, split with `links()`.
    static std::vector<Piece> pieces();
};
