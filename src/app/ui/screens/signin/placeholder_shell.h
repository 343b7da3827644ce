#pragma once

#include <QWidget>

#include <functional>

class ActionButton;
class StyledLabel;

// Stands where the main shell goes: the product's name, the routing-list sync running as it runs
// under the shell, and a sign-out control that clears the stored sign-in before it hands over.
class PlaceholderShell final : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderShell(std::function<void()> onLogout, QWidget* parent = nullptr);

    // Clears the stored sign-in, then runs the sign-out handler.
    void signOut();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::function<void()> onLogout_;
    StyledLabel* title_;
    ActionButton* signOut_;
    bool signingOut_ = false;
};
