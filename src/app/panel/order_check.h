#pragma once

#include "core/json.h"

#include <QString>

// One check of an order's state, read from "data" as the panel writes it (a number, a text or a
// truth value).
class OrderCheck final {
public:
    static OrderCheck fromAnswer(const Json& answer);

    // Paid: the number 1, true, the text "1", the number 3 or the text "3".
    bool paid() const { return paid_; }
    // Cancelled: the number 2 or the text "2".
    bool cancelled() const { return cancelled_; }
    // The value and the name of its kind, for the console: "0 (number)", "3 (text)", "true (truth value)".
    const QString& describe() const { return describe_; }

private:
    bool paid_ = false;
    bool cancelled_ = false;
    QString describe_;
};
