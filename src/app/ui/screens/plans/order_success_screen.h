#pragma once

#include "panel/plan.h"

#include <QWidget>

class AppLocalizations;
class GlowButton;
class QLabel;
class QVariantAnimation;
class QTimer;

// Confirms a paid order: the plan, its period, its traffic and the trade number. "开始使用"
// closes the page with true; back closes it without a result.
class OrderSuccessScreen final : public QWidget {
    Q_OBJECT

public:
    OrderSuccessScreen(Plan plan, QString period, QString tradeNo, QWidget* parent = nullptr);

    // The label of a period key; "订阅" for any key outside the eight.
    static QString periodLabel(const AppLocalizations* loc, const QString& key);
    // The entrance's progress, 0 before it starts.
    qreal entrance() const;
    bool entranceStarted() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    Plan plan_;
    QString period_;
    QString tradeNo_;
    QTimer* delay_;
    QVariantAnimation* controller_;
    QWidget* disc_;
    QWidget* body_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* caption_;
    QLabel* chip_;
    QLabel* trafficLabel_;
    QLabel* orderLabel_;
    GlowButton* start_;
};
