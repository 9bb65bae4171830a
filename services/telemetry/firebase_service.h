#pragma once

#include <QCoroTask>

// The platform SDK's core and monitoring services, which do not exist on this platform.
class FirebaseService {
public:
    static QCoro::Task<void> initialize();
};
