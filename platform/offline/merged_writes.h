#pragma once

#include "platform/cloud/http_sender.h"

#include <cstddef>
#include <string>
#include <vector>

// Writes of whole rows of one table that go to the backend in one request: merge upserts of rows keyed by
// "id" with the same columns (one array body), deletes by "id" alone (one "in" list). A year's change
// of blocks is tens of thousands of such writes; one request each costs the backend a commit each (and
// the queue a round trip each), where a request of many rows costs one. The backend applies a request's
// rows together or not at all, so a refusal of one refuses them all: the caller then sends each on its
// own, as it would have.
class MergedWrites {
  public:
    // At most this many writes go in one request: a body of some tens of kilobytes.
    static constexpr std::size_t kMostWrites = 100;

    // Whether the write can go with others at all (a whole-row upsert on "id" or delete by "id" of a
    // table); `next` with `first` when both can and they are of one table, method, columns and headers.
    static bool mergeable(const HttpRequest& request);
    static bool joins(const HttpRequest& first, const HttpRequest& next);
    // What `joins` compares of a write, read once for a run of writes (its body parsed once).
    struct Shape {
        bool mergeable = false;
        bool remove = false;
        std::vector<std::string> columns; // an upsert's
    };
    static Shape shapeOf(const HttpRequest& request);
    static bool joins(const HttpRequest& first, const Shape& firstShape, const HttpRequest& next);
    // The one request of `writes` (each joins the first); the first's own when there is one.
    static HttpRequest merge(const std::vector<const HttpRequest*>& writes);
};
