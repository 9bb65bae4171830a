#pragma once

#include <QString>

namespace Uuid {

// A random version-4 UUID in lower-case text without braces.
QString v4();

// A name-based version-5 UUID (SHA-1) in the URL namespace. Derived records use
// a name of the form "quarn:<kind>:<key parts>" so a rebuild yields the same id.
QString v5(const QString& name);

} // namespace Uuid
