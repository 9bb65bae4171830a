#pragma once

#include <QString>

#include <optional>

class OfflineQueue;

// What the user is told once at start about the queue of pending uploads: that a damaged one was set
// aside, how many of its uploads were carried over, and where those that could not be read are kept;
// or that it cannot be opened now and is kept for later. None when it opened as it was.
std::optional<QString> offlineQueueNotice(const OfflineQueue& queue);
