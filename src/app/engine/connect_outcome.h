#pragma once

#include <exception>
#include <utility>

// How a connect ended. The engine names what failed (and keeps the failure it caught); the
// screens word it for the person.
class ConnectOutcome final {
public:
    enum class Failure {
        none,
        // No Xray (or v2ray) program was found.
        coreMissing,
        // No sing-box program was found for TUN mode.
        tunCoreMissing,
        // The administrator prompt for TUN mode was refused or could not be shown.
        elevationRefused,
        // sing-box was started but did not come up.
        tunNotStarted,
        // The core could not open a local port: another program holds it.
        portTaken,
        // The core ended before it served.
        coreExited,
        // The core ran but did not serve on its ports in time.
        coreNotServing,
        // The core's document could not be written; error() says why.
        configNotWritten,
        // Anything else that was thrown; error() holds it (a node the core cannot carry, say).
        failed,
    };

    static ConnectOutcome success() { return ConnectOutcome(Failure::none, {}); }
    static ConnectOutcome failure(Failure kind, std::exception_ptr error = {}) { return ConnectOutcome(kind, error); }

    bool ok() const { return failure_ == Failure::none; }
    explicit operator bool() const { return ok(); }
    Failure failure() const { return failure_; }
    // The failure caught on the way; none for the kinds the engine found by itself.
    std::exception_ptr error() const { return error_; }

private:
    ConnectOutcome(Failure failure, std::exception_ptr error)
        : failure_(failure)
        , error_(std::move(error))
    {
    }

    Failure failure_;
    std::exception_ptr error_;
};
