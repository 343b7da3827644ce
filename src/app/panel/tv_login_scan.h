#pragma once

#include "core/json.h"

#include <QString>

// The panel's answer to a scanned TV pairing code: the name of the TV that asks to sign in.
class TvLoginScan final {
public:
    // "data" must be an object or missing (missing reads as empty); any other kind is a TypeError.
    static TvLoginScan fromAnswer(const Json& answer);

    // Empty when the panel gives none.
    const QString& deviceName() const { return deviceName_; }

private:
    QString deviceName_;
};
