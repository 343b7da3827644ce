#pragma once

#include "ui/theme/app_icons.h"

#include <QWidget>

class QLabel;

// An empty list or a load failure: a muted icon above a centred muted line, 32 px around.
class FinEmpty final : public QWidget {
    Q_OBJECT

public:
    FinEmpty(QString text, AppIcon icon, QWidget* parent = nullptr);

    QString text() const;
    AppIcon icon() const { return icon_; }

private:
    QLabel* text_;
    AppIcon icon_;
};
