#pragma once

#include "ui/screens/tv/tv_login_scan_controller.h"
#include "ui/widgets/page_scaffold.h"

#include <optional>

class ActionButton;
class QLabel;
class StyledLabel;
class TvField;

// The page that lets the signed-in user authorise a TV's sign-in: the TV's pairing code (or its
// pairing link), then the asking device and a confirm or cancel, then the outcome. It is pushed
// on the navigator and closes itself from its last step.
class TvLoginScanScreen final : public PageScaffold {
    Q_OBJECT

public:
    explicit TvLoginScanScreen(std::optional<QString> initialCode = std::nullopt, QWidget* parent = nullptr);
    TvLoginScanScreen(std::optional<QString> initialCode, TvLoginScanController* controller, QWidget* parent = nullptr);

    TvLoginScanController& controller() const { return *controller_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void retranslate();
    void close();

    TvLoginScanController* controller_;
    TvField* input_ = nullptr;
    QWidget* inputStep_ = nullptr;
    QWidget* confirmStep_ = nullptr;
    QWidget* doneStep_ = nullptr;
    StyledLabel* instruction_ = nullptr;
    StyledLabel* question_ = nullptr;
    StyledLabel* codeLine_ = nullptr;
    StyledLabel* doneText_ = nullptr;
    StyledLabel* error_ = nullptr;
    ActionButton* next_ = nullptr;
    ActionButton* confirm_ = nullptr;
    ActionButton* cancel_ = nullptr;
    ActionButton* done_ = nullptr;
    class TopBar* bar_ = nullptr;
};
