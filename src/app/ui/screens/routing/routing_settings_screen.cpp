/*
 * Builds the routing page once with empty texts, then lets refresh() write titles, subtitles,
 * icons and switch states from RoutingSettingsController. The page keeps no settings of its own: a
 * tap or a switch click calls the controller, and its changed() signal leads back to refresh().
 * Language changes and each showing of the page take the same path. The editor of a custom list is
 * pushed by a coroutine, which has the controller reread the settings once the editor has closed.
 */
#include "ui/screens/routing/routing_settings_screen.h"

#include "core/async.h"
#include "l10n/tr.h"
#include "routing/routing_preset.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/routing/custom_rules_screen.h"
#include "ui/screens/routing/routing_row.h"
#include "ui/screens/routing/routing_settings_controller.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/top_bar.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

} // namespace

RoutingSettingsScreen::RoutingSettingsScreen(RoutingScreenServices services, QWidget* parent)
    : QWidget(parent)
    , controller_(new RoutingSettingsController(services, this))
{
    auto* outer = kit::flushColumn(this, 0);
    bar_ = new TopBar;
    outer->addWidget(bar_);
    // Filled by centredColumn() on the next line; the lambdas below capture it by reference, so
    // none of them may run before that.
    QVBoxLayout* column = nullptr;
    outer->addWidget(routingscreens::centredColumn(column), 1);

    // Headers start without text. refresh() gives them titles by their place in headers_, so the
    // header() calls here and the list of heads there must keep the same number and order.
    auto header = [&] {
        auto* h = new SectionHeader(QString());
        headers_ << h;
        column->addSpacing(Spacing::md);
        column->addWidget(h);
    };

    header();
    // `check` refers to the member passed in, so each card's mark is stored for refresh() to show
    // or hide. The direction is captured by value because the tap handler outlives this call.
    auto modeCard = [&](RoutingDirection d, AppIcon icon, const char* key, QLabel*& check) {
        auto* card = new RoutingRow;
        card->setObjectName(QString::fromLatin1(key));
        card->setIcon(icon, Theme::muted);
        check = kit::iconLabel(AppIcon::checkCircle, 22, Theme::gold, 2.0, kit::IconFit::scaled);
        card->addTrailing(check);
        card->setOnTap([this, d] { controller_->chooseDirection(d); });
        column->addWidget(card);
        return card;
    };
    outbound_ = modeCard(RoutingDirection::outbound, AppIcon::flightTakeoff, "routing-mode-outbound", outboundCheck_);
    global_ = modeCard(RoutingDirection::global, AppIcon::publicGlobe, "routing-mode-global", globalCheck_);
    tun_ = switchRow(QStringLiteral("routing-tun"), AppIcon::router, tunSwitch_);
    column->addWidget(tun_);
    connect(tunSwitch_, &ToggleSwitch::clicked, this, [this](bool value) {
        // The switch moves once the engine has switched (and reconnected), not before.
        tunSwitch_->setChecked(!value);
        // `value` is the state asked for, while the switch is back at the current one. Going from
        // off to on, the click brings true, the switch is set to false, and true goes to the
        // controller; refresh() later shows what tunEnabled() reports.
        controller_->setTunEnabled(value);
    });

    header();
    auto listRow = [&](RuleAction action, AppIcon icon, const char* key, ToggleSwitch*& toggle) {
        RoutingRow* row = switchRow(QString::fromLatin1(key), icon, toggle);
        row->addTrailing(kit::iconLabel(AppIcon::chevronRight, 22, Theme::muted, 2.0, kit::IconFit::scaled));
        // On these rows a tap opens the editor instead of flipping the switch as switchRow()
        // arranged, so a list is turned on or off on the switch itself.
        row->setOnTap([this, action] { openList(action); });
        connect(toggle, &ToggleSwitch::clicked, this,
            [this, action](bool value) { controller_->setListEnabled(action, value); });
        column->addWidget(row);
        return row;
    };
    directList_ = listRow(RuleAction::direct, AppIcon::block, "routing-list-direct", directSwitch_);
    proxyList_ = listRow(RuleAction::proxy, AppIcon::lock, "routing-list-proxy", proxySwitch_);

    header();
    // Rows and switches are appended together in the order of RoutingPreset::all(). refresh()
    // matches them to the presets by index alone.
    for (const RoutingPreset& preset : RoutingPreset::all()) {
        ToggleSwitch* toggle = nullptr;
        RoutingRow* row = switchRow(QStringLiteral("routing-preset-") + preset.id, AppIcon::bolt, toggle);
        // The click handler keeps its own copy of the id, so it does not depend on the loop's
        // reference.
        const QString id = preset.id;
        connect(toggle, &ToggleSwitch::clicked, this, [this, id](bool value) { controller_->setPreset(id, value); });
        presetRows_ << row;
        presetSwitches_ << toggle;
        column->addWidget(row);
    }

    header();
    inGlobal_ = switchRow(QStringLiteral("routing-blacklist-in-global"), AppIcon::rule, inGlobalSwitch_);
    connect(inGlobalSwitch_, &ToggleSwitch::clicked, this,
        [this](bool value) { controller_->setBlacklistInGlobal(value); });
    column->addWidget(inGlobal_);

    rules_ = new RoutingRow;
    rules_->setObjectName(QStringLiteral("routing-rules"));
    rules_->setIcon(AppIcon::storage, Theme::muted);
    updateButton_ = new TextButton;
    updateButton_->setObjectName(QStringLiteral("routing-rules-update"));
    updateButton_->setAction([this] { controller_->updateNow(); });
    spinner_ = new Spinner(20);
    // Spinner and button share the row's end; refresh() shows the spinner during an update and the
    // button otherwise.
    rules_->addTrailing(spinner_);
    rules_->addTrailing(updateButton_);
    column->addWidget(rules_);

    attribution_ = new StyledLabel(AppTheme::TextStyle::bodySmall, QString(), Theme::withOpacity(Theme::muted, 0.7));
    attribution_->setWordWrap(true);
    attribution_->setObjectName(QStringLiteral("routing-attribution"));
    column->addSpacing(Spacing::md);
    column->addWidget(attribution_);
    column->addStretch(1);

    // Connected before start(), so that a change reported while the controller starts already
    // reaches the page. The refresh() in between gives the rows their texts without waiting for
    // such a report.
    connect(controller_, &RoutingSettingsController::changed, this, &RoutingSettingsScreen::refresh);
    refresh();
    controller_->start();
}

RoutingSettingsScreen::~RoutingSettingsScreen() = default;

// Makes a row without title and hands its switch back through `toggle`; the caller adds the row to
// a layout and connects the switch. The switch's object name comes from the key: "routing-tun"
// gives "routing-tun-switch".
RoutingRow* RoutingSettingsScreen::switchRow(const QString& key, AppIcon icon, ToggleSwitch*& toggle)
{
    auto* row = new RoutingRow;
    row->setObjectName(key);
    row->setIcon(icon, Theme::muted);
    // Must be set before the tap handler below is made: the handler copies the pointer, not the
    // reference, and so stays valid after this method returns.
    toggle = new ToggleSwitch;
    toggle->setObjectName(key + QStringLiteral("-switch"));
    row->addTitledTrailing(toggle);
    // A tap beside the switch flips it, as on the switch itself.
    row->setOnTap([toggle] { toggle->activate(); });
    return row;
}

void RoutingSettingsScreen::openList(RuleAction action)
{
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame and
    // survive its suspension, while captures would go with the lambda object when openList()
    // returns.
    auto run = [](QPointer<RoutingSettingsScreen> self, RuleAction list) -> QCoro::Task<> {
        Navigator* navigator = Navigator::of(self);
        if (!navigator)
            co_return;
        // An undo used after the editor closed lands in the store; this page takes it at once.
        QPointer<RoutingSettingsController> controller = self->controller_;
        // Created only after a navigator was found, so no editor is left without an owner on the
        // early return.
        auto* editor = new CustomRulesScreen(list, self->controller_->services(), [controller] {
            if (controller)
                controller->reread();
        });
        // Named: GCC 12 destroys a braced aggregate argument twice inside an awaited expression.
        auto pushed = navigator->push(editor, PageTransition {});
        // Waits here until the pushed page is done. This page may be destroyed meanwhile, which is
        // why `self` is tested again before its controller is used.
        co_await std::move(pushed);
        if (self)
            self->controller_->reread();
    };
    async::fireAndForget(run(this, action), QString::fromUtf16(routingscreens::logTag));
}

// Writes every text and state anew rather than tracking what changed, so it can be called at any
// time after the widgets exist. New widgets with a text or state need a line here, or they miss
// language changes and controller updates.
void RoutingSettingsScreen::refresh()
{
    const RoutingSettingsController& c = *controller_;
    bar_->setTitle(l10n::tr(u"代理设置"));
    const QStringList heads
        = {l10n::tr(u"线路模式"), l10n::tr(u"例外网站（优先级最高）"), l10n::tr(u"常用站点预设"), l10n::tr(u"高级")};
    // value() gives an empty string for an index past the end, so a header without a matching text
    // stays blank instead of reading out of range.
    for (int i = 0; i < headers_.size(); ++i)
        headers_[i]->setTitle(heads.value(i));

    const RoutingDirection mode = c.settings().direction();
    outbound_->setTitle(l10n::tr(u"出国模式"));
    outbound_->setSubtitle(l10n::tr(u"我在国内，访问国外：国内网站直连，其余走代理（推荐）"));
    global_->setTitle(l10n::tr(u"全局模式"));
    global_->setSubtitle(l10n::tr(u"所有流量走代理（局域网和\"不走代理\"名单除外）"));
    // Gold icon, selection and check mark all follow one comparison, so they cannot disagree. In
    // outbound mode the outbound card gets all three, and the global card gets a muted icon and no
    // mark.
    for (auto [card, check, d] : {std::tuple(outbound_, outboundCheck_, RoutingDirection::outbound),
             std::tuple(global_, globalCheck_, RoutingDirection::global)}) {
        const bool on = mode == d;
        card->setSelected(on);
        check->setVisible(on);
        card->setIcon(d == RoutingDirection::outbound ? AppIcon::flightTakeoff : AppIcon::publicGlobe,
            on ? Theme::gold : Theme::muted);
    }

    tun_->setTitle(l10n::tr(u"TUN 模式"));
    tun_->setSubtitle(l10n::tr(u"接管整台电脑所有程序的流量，需要管理员权限"));
    tunSwitch_->setChecked(c.tunEnabled());

    for (auto [row, toggle, action] : {std::tuple(directList_, directSwitch_, RuleAction::direct),
             std::tuple(proxyList_, proxySwitch_, RuleAction::proxy)}) {
        row->setTitle(
            action == RuleAction::direct ? l10n::tr(u"不走代理（黑名单）") : l10n::tr(u"强制走代理（白名单）"));
        row->setSubtitle(c.listSubtitle(action));
        // A list that is off has its subtitle at half strength; its row still opens the editor.
        row->setSubtitleOpacity(c.listEnabled(action) ? 1.0 : 0.5);
        toggle->setChecked(c.listEnabled(action));
    }

    const QList<RoutingPreset>& presets = RoutingPreset::all();
    // Bounded by both lists. presetSwitches_ needs no check of its own because the constructor
    // adds one switch with each row.
    for (int i = 0; i < presets.size() && i < presetRows_.size(); ++i) {
        presetRows_[i]->setTitle(l10n::tr(presets[i].label));
        presetSwitches_[i]->setChecked(c.presetOn(presets[i].id));
    }

    inGlobal_->setTitle(l10n::tr(u"全局模式下\"不走代理\"仍然生效"));
    inGlobalSwitch_->setChecked(c.settings().blacklistInGlobal());

    rules_->setTitle(l10n::tr(u"规则库"));
    rules_->setSubtitle(c.rulesStatus());
    updateButton_->setLabel(l10n::tr(u"立即更新"));
    updateButton_->setVisible(!c.updating());
    spinner_->setVisible(c.updating());
    attribution_->setText(RoutingSettingsController::attribution());
}

void RoutingSettingsScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void RoutingSettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Messages go to this window's snack bars, also those of work that outlives the page.
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    // Set at each showing, as the snack bar host is looked up from the page's place in a window.
    // The handler holds a guarded pointer, so a message that comes after the host is gone is
    // dropped.
    controller_->setNotifier([host](const QString& text) {
        if (host)
            host->showMessage(text);
    });
    refresh();
}
