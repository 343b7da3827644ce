#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// A plan the panel sells. Prices are in fen; a missing price means the period is not offered.
class Plan final {
public:
    static Plan fromJson(const Json& map);

    qint64 id() const { return id_; }
    const QString& name() const { return name_; }
    // The panel gives a plan's traffic in gigabytes.
    qint64 transferEnableBytes() const { return transferEnableBytes_; }
    // The description; may hold HTML.
    const std::optional<QString>& content() const { return content_; }
    std::optional<qint64> month_price() const { return prices_[0]; }
    std::optional<qint64> quarter_price() const { return prices_[1]; }
    std::optional<qint64> half_year_price() const { return prices_[2]; }
    std::optional<qint64> year_price() const { return prices_[3]; }
    std::optional<qint64> two_year_price() const { return prices_[4]; }
    std::optional<qint64> three_year_price() const { return prices_[5]; }
    std::optional<qint64> onetime_price() const { return prices_[6]; }
    // The price of a traffic reset.
    std::optional<qint64> reset_price() const { return prices_[7]; }

    // The price field names in their order; a field's name is also the billing period sent with an order.
    static const QStringList& priceFields();
    // The price of a field named by priceFields(); none for an unknown name.
    std::optional<qint64> price(QStringView field) const;

private:
    qint64 id_ = 0;
    QString name_;
    qint64 transferEnableBytes_ = 0;
    std::optional<QString> content_;
    std::optional<qint64> prices_[8];
};
