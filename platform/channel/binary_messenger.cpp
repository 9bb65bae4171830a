/*
 * Holds the process-wide default messenger as a plain pointer, null until one is set and not owned
 * here.
 */
#include "platform/channel/binary_messenger.h"

namespace {
BinaryMessenger* g_defaultMessenger = nullptr;
}

BinaryMessenger* BinaryMessenger::defaultInstance() { return g_defaultMessenger; }

void BinaryMessenger::setDefaultInstance(BinaryMessenger* messenger) { g_defaultMessenger = messenger; }
