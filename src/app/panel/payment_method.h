#pragma once

#include "core/json.h"

#include <QString>

// A way to pay an order; its id is sent as "method".
class PaymentMethod final {
public:
    static PaymentMethod fromJson(const Json& map);

    qint64 id() const { return id_; }
    const QString& name() const { return name_; }

private:
    qint64 id_ = 0;
    QString name_;
};
