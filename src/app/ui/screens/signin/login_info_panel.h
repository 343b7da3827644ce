#pragma once

#include "panel/login_panel_data.h"

#include <QWidget>

class QVBoxLayout;
class StyledLabel;

// The read-only column beside the sign-in form: the panel's notice and up to three promotions,
// first the built-in sample content, then the stored copy, then the panel's current content when
// it arrives (a failed refresh leaves what is shown), and the tagline under them.
class LoginInfoPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LoginInfoPanel(QWidget* parent = nullptr);

    const LoginPanelData& data() const { return data_; }
    // Shows `data` (the loads do this; the gallery too).
    void setData(LoginPanelData data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    void rebuild();
    void retranslate();
    QWidget* sectionTitle(int icon, const QString& title, QWidget* parent) const;
    QWidget* promo(int index, const LoginPanelItem& item, QWidget* parent) const;

    LoginPanelData data_;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    StyledLabel* tagline_ = nullptr;
};
