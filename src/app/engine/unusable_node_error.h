#pragma once

#include "core/errors.h"

// A node that the chosen core cannot carry (its protocol, or a credential it lacks). Raised before
// any core starts; the message is a user text.
class UnusableNodeError final : public FormatError {
public:
    explicit UnusableNodeError(QString message)
        : FormatError(std::move(message))
    {
    }
    const char* typeName() const override { return "UnusableNodeError"; }
};
