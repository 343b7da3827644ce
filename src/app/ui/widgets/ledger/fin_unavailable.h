#pragma once

#include <QWidget>

class QLabel;

// The notice of a panel without the finance module: a plain card with an orange lock badge beside
// the title (15 px, bold) over the message (12 px, muted).
class FinUnavailable final : public QWidget {
    Q_OBJECT

public:
    FinUnavailable(QString title, QString message, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString message() const { return message_; }
    // New texts (another language).
    void setTexts(const QString& title, const QString& message);

private:
    QString title_;
    QString message_;
    QLabel* titleLabel_;
    QLabel* messageLabel_;
};
