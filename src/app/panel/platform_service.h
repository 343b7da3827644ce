#pragma once

#include <QtGlobal>

// A process-wide object that the shell creates with its tray service and connection facade. It
// holds nothing, and nothing reads it.
class PlatformService final {
public:
    static PlatformService& instance();

private:
    friend class AppRoot; // makes the one process-wide object
    PlatformService() = default;
    Q_DISABLE_COPY_MOVE(PlatformService)
};
