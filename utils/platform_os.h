#pragma once

#include <QString>

// The operating system family this program was built for, as feedback and analytics name it:
// "windows", "macos" or "linux".
QString platformOsName();
