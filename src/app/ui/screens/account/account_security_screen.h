#pragma once

#include "ui/theme/app_icons.h"
#include "ui/widgets/page_scaffold.h"

#include <QList>

class AccountFormDialog;
class AccountSecurityController;
class ActionButton;
class QLabel;
class QStackedLayout;
class StyledLabel;
class VelorLoader;

// The signed-in account's security page: system ID, username, e-mail, password and Telegram, each
// with the change it allows. Pushed on the navigator; it stores nothing itself.
class AccountSecurityScreen final : public PageScaffold {
    Q_OBJECT

public:
    explicit AccountSecurityScreen(QWidget* parent = nullptr);
    AccountSecurityScreen(AccountSecurityController* controller, QWidget* parent = nullptr);

    AccountSecurityController& controller() const { return *controller_; }

    void copyId();
    void editUsername();
    void editEmail();
    void editPassword();
    void unbindTelegram();

protected:
    void changeEvent(QEvent* event) override;

private:
    class RowCard;

    struct Row {
        StyledLabel* label = nullptr;
        StyledLabel* value = nullptr;
        ActionButton* action = nullptr;
    };

    void build();
    void refresh();
    void retranslate();
    void toast(const QString& text, bool failed = false);
    // Opens a form on the window and says `savedText` once it is saved.
    void openForm(AccountFormDialog* dialog, const QString& savedText);
    Row addRow(RowCard* card, AppIcon icon, const char* key, bool mono);

    AccountSecurityController* controller_;
    QStackedLayout* views_ = nullptr;
    VelorLoader* loader_ = nullptr;
    QWidget* list_ = nullptr;
    StyledLabel* error_ = nullptr;
    ActionButton* retry_ = nullptr;
    RowCard* card_ = nullptr;
    StyledLabel* hint_ = nullptr;
    QList<Row> rows_;
    bool retryFocused_ = false;
};
