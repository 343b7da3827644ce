#pragma once

#include "core/errors.h"

// The panel runs without its finance-centre module; the screens then show their reduced view.
class FinanceUnavailable final : public Error {
public:
    FinanceUnavailable();
    // "财务中心未开通" in the interface language of the moment.
    QString text() const override;
    const char* typeName() const override { return "FinanceUnavailable"; }
};
