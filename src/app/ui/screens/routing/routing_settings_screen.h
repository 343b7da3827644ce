#pragma once

#include "routing/routing_enums.h"
#include "ui/screens/routing/routing_screen_services.h"

#include "ui/theme/app_icons.h"

#include <QHash>
#include <QWidget>

class QLabel;
class RoutingRow;
class RoutingSettingsController;
class SectionHeader;
class Spinner;
class StyledLabel;
class TextButton;
class ToggleSwitch;
class TopBar;

// The proxy-settings page: the routing mode, the TUN mode, the two custom lists (each opens its
// editor), the site presets, the direct list in global mode, and the rule data with an update
// button. A thin view over RoutingSettingsController.
class RoutingSettingsScreen final : public QWidget {
    Q_OBJECT

public:
    explicit RoutingSettingsScreen(RoutingScreenServices services = {}, QWidget* parent = nullptr);
    ~RoutingSettingsScreen() override;

    RoutingSettingsController& controller() const { return *controller_; }

    // Pushes the editor of one list and takes the store's settings when it closes.
    void openList(RuleAction action);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RoutingRow* switchRow(const QString& key, AppIcon icon, ToggleSwitch*& toggle);
    void refresh();

    RoutingSettingsController* controller_;
    TopBar* bar_;
    QList<SectionHeader*> headers_;
    RoutingRow* outbound_;
    RoutingRow* global_;
    QLabel* outboundCheck_;
    QLabel* globalCheck_;
    RoutingRow* tun_;
    ToggleSwitch* tunSwitch_;
    RoutingRow* directList_;
    ToggleSwitch* directSwitch_;
    RoutingRow* proxyList_;
    ToggleSwitch* proxySwitch_;
    QList<RoutingRow*> presetRows_;
    QList<ToggleSwitch*> presetSwitches_;
    RoutingRow* inGlobal_;
    ToggleSwitch* inGlobalSwitch_;
    RoutingRow* rules_;
    TextButton* updateButton_;
    Spinner* spinner_;
    StyledLabel* attribution_;
};
