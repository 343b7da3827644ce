// What assistive technology reads of the pages, sheets and dialogs past the sign-in, home, plans
// and account pages, through the Qt accessibility interfaces both bridges use: every control has a
// role and a name in both languages; figures and record rows that are painted read as labels of
// their texts; a message that appears (a snack, an inline error) is announced; the snack bar's
// action is a button; the list editor's back control is named for what it does.
#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/finance_records.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "support/accessibility_probe.h"
#include "support/fake_mirror.h"
#include "support/panel_session.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/screens/finance/deposit_dialog.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/legal/legal_page.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/screens/plans/redeem_gift_dialog.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/routing/custom_rules_screen.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/support/bound_task.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/language_row.h"
#include "ui/widgets/ledger/fin_row.h"
#include "ui/widgets/ledger/fin_stat.h"
#include "ui/widgets/top_bar.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Opens pages, sheets and dialogs of the app in a test window and checks what the Qt accessibility
// tree says of them. A test builds a Rig, which holds the panel, the local mirror and the stores'
// data; open brings up one surface on it, and the test then walks the shown accessibles or presses
// controls through their accessibility actions. Table-driven tests get a ready rig from openRow,
// or none when opening failed. The order of the enumerators is part of the contract: surfaceName
// indexes its table by it, and the full table of surfaces counts up to the last one.
enum class Surface {
    finance,
    topUp,
    promotion,
    withdraw,
    transfer,
    invite,
    security,
    proxySettings,
    customRules,
    multiSelect,
    addDialog,
    editDialog,
    rulesMenu,
    nodePicker,
    speedTest,
    giftCard,
    language,
    terms,
    privacy,
    browser,
};

// The shown control of that role whose name is `name`.
QAccessibleInterface* control(QWidget* root, const QString& name)
{
    // The first match in walk order wins, so a name that occurs more than once needs a narrower
    // root, such as the dialog instead of the window.
    for (QAccessibleInterface* iface : tst::shownAccessibles(root))
        if (tst::isAccessibleControl(iface) && iface->text(QAccessible::Name) == name)
            return iface;
    // Null also serves as an answer: tests use it to prove that a button is gone.
    return nullptr;
}

// The same, once it shows (a dialog that is opening).
QAccessibleInterface* shownControl(QWidget* root, const QString& name)
{
    QAccessibleInterface* found = nullptr;
    // The lambda stores its last lookup in found, so a wait that runs out leaves null there and
    // press reports it as a failure.
    tst::waitFor([&] { return (found = control(root, name)) != nullptr; });
    return found;
}

void press(QAccessibleInterface* iface)
{
    // A null control fails the test here, but QVERIFY returns from press only; the caller runs on
    // and has to check the outcome itself.
    QVERIFY(iface);
    // Goes through the action interface, as assistive technology does, so a control that answers
    // only to the mouse would not pass.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The routing services over the rig's store and a rule-data manager aimed at a local mirror.
struct Rig : tst::ScreenRig {
    // Members are destroyed in reverse order, so geo goes first, while the mirror and the folder
    // it was pointed at still exist.
    QTemporaryDir assets;
    tst::FakeMirror mirror;
    std::unique_ptr<GeoDataManager> geo;

    explicit Rig(const QString& language)
        : ScreenRig(Options {.size = QSize(1100, 800)})
    {
        // The language is set before a screen is built, so the texts are in it from the start.
        tst::await(LocaleController::setCode(language));
        // Milliseconds: the same instant as the 1'700'000'000 seconds that the deposit order in
        // open gives as its creation time.
        folders().clock().pin(1'700'000'000'000);
        for (const QString& name : GeoDataManager::allFiles())
            tst::writeFile(assets.filePath(name), "shipped " + name.toUtf8() + "\n");
        GeoDataManager::Options o;
        // The key and the origin must come from the same mirror, since the manager is set up to
        // work with that one source.
        o.publicKey = tst::FakeMirror::publicKey();
        o.mirrorOrigin = mirror.origin();
        o.assetFolder = assets.path();
        geo = std::make_unique<GeoDataManager>(o);
        // Nodes on loopback ports nothing listens on.
        panel().subscriptionBody = subscription({QStringLiteral("HK 01"), QStringLiteral("JP 02")});
    }

    // The store and the service are process-wide instances, while geo belongs to this rig; the
    // struct carries plain pointers and owns none of them.
    RoutingScreenServices services() { return {&RoutingStore::instance(), geo.get(), &V2rayService::instance()}; }

    void seedRules()
    {
        // Loading comes first because the save below copies the current settings and replaces
        // their entries alone; without it the copy would start from settings not yet read.
        tst::await(RoutingStore::instance().load());
        // Both rules are direct, the action the custom rules page is opened for. The kind and text
        // of the first make up the key rules-entry-domainSuffix:example.com by which the tests
        // find its row.
        const QList<CustomEntry> entries = {
            CustomEntry(QStringLiteral("example.com"), EntryKind::domainSuffix, RuleAction::direct, true, {}),
            CustomEntry(QStringLiteral("10.1.2.0/24"), EntryKind::ipCidr, RuleAction::direct, false, {}),
        };
        tst::await(RoutingStore::instance().save(RoutingStore::instance().settings().copyWith({.entries = entries})));
    }

    template <class T>
    T* top()
    {
        // The cast gives null while the top overlay is of another type, so this waits for a T to
        // be on top and returns null when the wait runs out.
        T* found = nullptr;
        tst::waitFor([&] { return (found = qobject_cast<T*>(overlays().topContent())) != nullptr; });
        return found;
    }

    // Builds a subscription body: a vmess link per name, its JSON in base64, the links joined by
    // line feeds and the whole encoded in base64 again. Names go into the JSON unescaped, so they
    // must hold no quote, backslash or %2.
    static QByteArray subscription(const QStringList& names)
    {
        QStringList links;
        for (int i = 0; i < names.size(); ++i) {
            const QString json = QStringLiteral(
                R"({"v":"2","ps":"%1","add":"127.0.0.1","port":"%2","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp","type":"none","host":"","path":"","tls":""})")
                                     .arg(names[i])
                                     .arg(tst::closedPort());
            links << QStringLiteral("vmess://") + QString::fromLatin1(json.toUtf8().toBase64());
        }
        return links.join(u'\n').toUtf8().toBase64();
    }
};

template <class T>
T* byKey(QWidget* root, const char* key)
{
    // Searches all descendants by object name and type, hidden ones included; null when either
    // does not match. Callers that need a visible widget check that themselves.
    return root->findChild<T*>(QString::fromLatin1(key));
}

// Opens `surface` on the rig as a user reaches it, and waits until it shows its content.
void open(Rig& rig, Surface surface)
{
    // Starts the overlay's task bound to the window, with empty handlers for its result and its
    // failure. open goes on at once instead of waiting for the task, which lets the test look at
    // the dialog while it is up.
    auto dialog = [&rig](DialogFrame* frame, OverlayOptions options) {
        ui::runBound(
            &rig.window(), rig.overlays().open(frame, std::move(options)), [] {}, [](std::exception_ptr) {});
    };
    switch (surface) {
    case Surface::finance: {
        // The panel's own balance is handed to the page, so the test of painted figures can look
        // for that amount later.
        auto* page = rig.show(new FinanceCenterScreen(rig.panel().account.balance));
        // A QTRY check that runs out returns from open and skips the rest; openRow notices this
        // through the test's failed state.
        QTRY_VERIFY(!page->findChildren<FinRow*>().isEmpty());
        break;
    }
    case Surface::topUp: {
        rig.show(new QWidget);
        // With the clock pinned to created_at, the order has 1'700'001'800 - 1'700'000'000 = 1800
        // seconds left, so the dialog shows an order that has not expired.
        const Json order {{"trade_no", "D1"}, {"amount", 5000}, {"usdt_amount", "7.05"},
            {"receive_address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"}, {"status", 0}, {"expire_at", 1'700'001'800},
            {"created_at", 1'700'000'000}};
        auto* frame = new DepositDialog(DepositOrder::fromJson(order), FinanceApi());
        dialog(frame, DialogFrame::options(false));
        break;
    }
    case Surface::promotion:
    case Surface::withdraw:
    case Surface::transfer: {
        // Withdraw and transfer are dialogs of the promotion page, so the three cases share its
        // loading and part ways after the rows have arrived.
        auto* page = rig.show(new PromotionCenterScreen);
        QTRY_VERIFY(!page->findChildren<FinRow*>().isEmpty());
        if (surface == Surface::promotion)
            break;
        rig.settle();
        // The button is looked up by its translated name, so the same step works in both
        // languages. If it is missing, press records the failure and the check for a dialog below
        // ends the case.
        press(shownControl(page, surface == Surface::withdraw ? l10n::tr(u"申请提现") : l10n::tr(u"转入余额")));
        QVERIFY(rig.top<DialogFrame>());
        break;
    }
    case Surface::invite: {
        auto* page = rig.show(new InviteScreen);
        QTRY_VERIFY(byKey<QWidget>(page, "invite-code-0"));
        break;
    }
    case Surface::security: {
        auto* page = rig.show(new AccountSecurityScreen);
        // The card is looked up again at each try, and its existence is tested before its
        // visibility, so a card not yet built does not lead to a null call.
        QTRY_VERIFY(byKey<QWidget>(page, "acct-card") && byKey<QWidget>(page, "acct-card")->isVisible());
        break;
    }
    case Surface::proxySettings:
        // The rules have to be saved before the screen is built, so it opens with entries to show.
        rig.seedRules();
        rig.show(new RoutingSettingsScreen(rig.services()));
        break;
    case Surface::customRules:
    case Surface::multiSelect:
    case Surface::addDialog:
    case Surface::editDialog:
    case Surface::rulesMenu: {
        rig.seedRules();
        // One page serves five surfaces: they share the seeding, the wait for the row and the
        // search, then differ in the control that is pressed.
        auto* page = rig.show(new CustomRulesScreen(RuleAction::direct, rig.services()));
        QTRY_VERIFY(byKey<QWidget>(page, "rules-entry-domainSuffix:example.com"));
        // A search shows the field's clear button.
        page->findChild<TvField*>("rules-search")->input()->setText(QStringLiteral("e"));
        rig.settle();
        // The plain custom rules surface takes none of these branches and stays as the page with
        // its search.
        if (surface == Surface::multiSelect)
            press(shownControl(&rig.window(), l10n::tr(u"多选")));
        else if (surface == Surface::addDialog)
            press(shownControl(&rig.window(), l10n::tr(u"添加")));
        else if (surface == Surface::editDialog)
            byKey<TvTap>(page, "rules-entry-domainSuffix:example.com")->activate();
        else if (surface == Surface::rulesMenu)
            press(shownControl(&rig.window(), l10n::tr(u"更多")));
        // Multi-select changes the page in place, so there is no overlay to wait for; the two
        // dialogs and the menu are each awaited in their own way.
        if (surface == Surface::addDialog || surface == Surface::editDialog)
            QVERIFY(rig.top<DialogFrame>());
        if (surface == Surface::rulesMenu)
            QTRY_VERIFY(rig.window().findChild<QWidget*>("rules-menu-popup"));
        break;
    }
    case Surface::nodePicker: {
        // An empty page is enough as the sheet's host, and keeps other pages' controls out of the
        // walk.
        auto* page = rig.show(new QWidget);
        ui::runBound(
            page, NodePickerSheet::open(page, [](ServerNodePtr) {}), [] {}, [](std::exception_ptr) {});
        NodePickerSheet* picker = nullptr;
        QTRY_VERIFY((picker = rig.window().findChild<NodePickerSheet*>()));
        // The two nodes are HK 01 and JP 02 from the subscription set in the rig's constructor;
        // waiting for them keeps the test from reading a sheet that is still empty.
        QTRY_COMPARE(picker->nodes().size(), 2);
        break;
    }
    case Surface::speedTest: {
        rig.show(new QWidget);
        // The measurement is replaced by a coroutine that returns 42 at once, so the run ends
        // without reaching a node.
        auto* frame = new SpeedTestDialog({}, [](ServerNodePtr) -> QCoro::Task<std::optional<int>> { co_return 42; });
        dialog(frame, DialogFrame::options());
        QTRY_VERIFY(!frame->loading() && !frame->running());
        break;
    }
    case Surface::giftCard: {
        rig.show(new QWidget);
        auto* frame = new RedeemGiftDialog({});
        dialog(frame, frame->options());
        break;
    }
    case Surface::language: {
        auto* page = rig.show(new QWidget);
        // A child added to a page that is already visible stays hidden until it is shown, hence
        // the explicit show before it is activated.
        auto* row = new LanguageRow(page);
        row->show();
        row->activate();
        QTRY_VERIFY(rig.window().findChild<QWidget*>("language-dialog"));
        break;
    }
    case Surface::terms:
        rig.show(new TosScreen);
        break;
    case Surface::privacy:
        rig.show(new PrivacyScreen);
        break;
    case Surface::browser:
        // A loopback address keeps the page from depending on an outside site; what is checked is
        // the screen's own controls.
        rig.show(new BrowserScreen(QStringLiteral("https://127.0.0.1:9/notice")));
        break;
    }
    // Past the entrance of a sheet or dialog.
    QTest::qWait(450);
    rig.settle();
}

QString surfaceName(Surface surface)
{
    // Must follow the order of Surface and have an entry for each value: Surface::withdraw is 3
    // and picks "withdraw". The index is not checked.
    static const char* const names[] = {"finance", "top-up", "promotion", "withdraw", "transfer", "invite", "security",
        "proxy-settings", "custom-rules", "multi-select", "add-dialog", "edit-dialog", "rules-menu", "node-picker",
        "speed-test", "gift-card", "language", "terms", "privacy", "browser"};
    return QString::fromLatin1(names[int(surface)]);
}

} // namespace

// Lets Surface be stored in a QVariant, which the data columns and QFETCH need. The macro has to
// stand at global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Surface)

namespace {

// The rows of a table over `surfaces`, each in Chinese and in English.
void surfaceRows(const QList<Surface>& surfaces)
{
    // The column names must equal the variable names in openRow, as QFETCH looks values up by
    // name. Rows are named like finance-zh.
    QTest::addColumn<Surface>("surface");
    QTest::addColumn<QString>("language");
    for (const char* language : {"zh", "en"})
        for (Surface s : surfaces)
            QTest::addRow("%s-%s", qPrintable(surfaceName(s)), language) << s << QString::fromLatin1(language);
}

// A rig showing the row's surface in the row's language; none when it did not open.
std::unique_ptr<Rig> openRow()
{
    // QFETCH reads the current data row, so this works only when called from a test function whose
    // table has these two columns.
    QFETCH(Surface, surface);
    QFETCH(QString, language);
    auto rig = std::make_unique<Rig>(language);
    open(*rig, surface);
    // Failed checks inside open return from open alone, so the failed state is asked for here. The
    // explicit move is needed because a conditional expression does not move a local by itself.
    return QTest::currentTestFailed() ? nullptr : std::move(rig);
}

} // namespace

class TestAccessibilityPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasARoleAndAName_data();
    void everyControlHasARoleAndAName();
    void paintedFiguresReadAsLabels_data();
    void paintedFiguresReadAsLabels();
    void peopleCountReadsForOneAndForMany_data();
    void peopleCountReadsForOneAndForMany();
    void inlineMessagesAreAnnounced_data();
    void inlineMessagesAreAnnounced();
    void snackBarIsAnAlertWithItsActionAsAButton();
    void backControlIsNamedForWhatItDoes();
};

void TestAccessibilityPages::initTestCase()
{
    // Runs before the other tests, which all read accessible interfaces; if it fails, Qt Test does
    // not run them.
    QVERIFY(tst::activateAccessibility());
}

void TestAccessibilityPages::everyControlHasARoleAndAName_data()
{
    // Counts up to browser, so a new surface is covered when it is added before that one.
    QList<Surface> all;
    for (int s = 0; s <= int(Surface::browser); ++s)
        all << Surface(s);
    surfaceRows(all);
}

void TestAccessibilityPages::everyControlHasARoleAndAName()
{
    const std::unique_ptr<Rig> rig = openRow();
    // The failure is already recorded by open, so returning is enough to end the row.
    if (!rig)
        return;
    // Faults are collected and joined into one message, so a single run names all the controls
    // that need work on this surface.
    QStringList faults;
    int controls = 0;
    for (QAccessibleInterface* iface : tst::shownAccessibles(&rig->window())) {
        if (!tst::isAccessibleControl(iface))
            continue;
        ++controls;
        // Client is the role Qt gives a plain QWidget by default, so a control that reports it has
        // not been given a role of its own. A name of blanks counts as empty.
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::Client || role == QAccessible::NoRole
            || iface->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(tst::describeAccessible(iface));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    // The walk reached the surface, not just the window (a legal page has its back control).
    QVERIFY2(controls >= 1, qPrintable(QString::number(controls)));
}

void TestAccessibilityPages::paintedFiguresReadAsLabels_data()
{
    surfaceRows({Surface::finance, Surface::promotion});
}

void TestAccessibilityPages::paintedFiguresReadAsLabels()
{
    const std::unique_ptr<Rig> rig = openRow();
    if (!rig)
        return;
    // Every painted figure and record that shows reads as a label holding what it paints, in
    // full (the screen may elide a long one).
    QStringList faults;
    int figures = 0;
    // One walk is shared by all the checks below; a widget's interface is looked for in it by
    // pointer.
    const QList<QAccessibleInterface*> all = tst::shownAccessibles(&rig->window());
    auto readAs = [&](QWidget* w, const QStringList& parts) {
        // Hidden figures are neither checked nor counted, so the minimum below speaks of what is
        // on screen.
        if (!w->isVisible())
            return;
        ++figures;
        QAccessibleInterface* iface = tst::accessibleOf(w);
        const QString name = iface->text(QAccessible::Name);
        // Three things must hold: the item is reachable in the tree, it is a static text, and its
        // name has all the parts. An interface outside the walk would fail even with a perfect
        // name.
        bool whole = all.contains(iface) && iface->role() == QAccessible::StaticText;
        // An empty part is contained in any name, so a figure without a unit or a row without a
        // subtitle or note passes on its other texts.
        for (const QString& part : parts)
            whole = whole && name.contains(part);
        if (!whole)
            faults << tst::describeAccessible(iface) + QStringLiteral(" for ") + parts.join(u'|');
    };
    for (FinStat* stat : rig->window().findChildren<FinStat*>())
        readAs(stat, {stat->label(), stat->value(), stat->unit()});
    for (FinRow* row : rig->window().findChildren<FinRow*>())
        readAs(row, {row->title(), row->subtitle(), row->trailing(), row->note().value_or(QString())});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Without a minimum, a page with no visible figures would pass with no faults at all.
    QVERIFY2(figures >= 4, qPrintable(QString::number(figures)));
    // The balance the page opened with is among them.
    QFETCH(Surface, surface);
    // The promotion page has no fin-balance figure to ask for in this test, so the amount is
    // checked on the finance page alone.
    if (surface == Surface::finance)
        QVERIFY(tst::accessibleOf(byKey<FinStat>(&rig->window(), "fin-balance"))
                    ->text(QAccessible::Name)
                    .contains(QStringLiteral("12.50")));
}

void TestAccessibilityPages::peopleCountReadsForOneAndForMany_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("units");
    // The panel counts 3, 1 and 0 people at the three levels.
    QTest::newRow("en") << "en" << QStringList {"people", "person", "people"};
    // Chinese uses one word for any count, so these rows prove that the English plural rule does
    // not leak into it.
    QTest::newRow("zh") << "zh" << QStringList {"人", "人", "人"};
}

void TestAccessibilityPages::peopleCountReadsForOneAndForMany()
{
    QFETCH(QString, language);
    QFETCH(QStringList, units);

    Rig rig(language);
    open(rig, Surface::promotion);
    QStringList shownUnits;
    QStringList values;
    // Picks the three level figures by their labels in the current language. Values and units are
    // gathered in the same pass, so entry 1 of one list belongs to entry 1 of the other.
    for (FinStat* stat : rig.window().findChildren<FinStat*>())
        if (stat->isVisible()
            && QStringList({l10n::tr(u"直推"), l10n::tr(u"二级"), l10n::tr(u"三级")}).contains(stat->label())) {
            shownUnits << stat->unit();
            values << stat->value();
        }
    // The counts are checked first: a wrong order or a missing level shows up here and not as a
    // puzzling unit.
    QCOMPARE(values, QStringList({"3", "1", "0"}));
    QCOMPARE(shownUnits, units);
    // A language change while the page is open counts again.
    const QString other = language == u"en" ? QStringLiteral("zh") : QStringLiteral("en");
    // The page is not opened again, so the unit has to be worked out anew by the figure that is
    // already showing.
    tst::await(LocaleController::setCode(other));
    rig.settle();
    QStringList after;
    // The level is now found by its count of 1, the one that tells person from people. The
    // comparison with a one-item list also demands that no other visible figure reads 1.
    for (FinStat* stat : rig.window().findChildren<FinStat*>())
        if (stat->isVisible() && stat->value() == u"1")
            after << stat->unit();
    // The row that began in Chinese must now read person, and the one that began in English 人.
    QCOMPARE(after, QStringList({other == u"en" ? QStringLiteral("person") : QStringLiteral("人")}));
}

void TestAccessibilityPages::inlineMessagesAreAnnounced_data()
{
    QTest::addColumn<Surface>("surface");
    QTest::newRow("gift-card-refused") << Surface::giftCard;
    QTest::newRow("rule-edit-refused") << Surface::editDialog;
}

void TestAccessibilityPages::inlineMessagesAreAnnounced()
{
    QFETCH(Surface, surface);

    Rig rig(QStringLiteral("zh"));
    open(rig, surface);
    auto* frame = rig.top<DialogFrame>();
    QVERIFY(frame);
    // Created after the dialog is open, so events from its opening do not enter the counts below.
    tst::AccessibleEventLog log;
    // Called twice with the same input. It fills the field anew each time, so the second attempt
    // does not rely on what the first refusal left there.
    auto submit = [&] {
        if (surface == Surface::giftCard) {
            auto* dialog = qobject_cast<RedeemGiftDialog*>(frame);
            dialog->field()->input()->setText(QStringLiteral("INVALIDCODE"));
            // The name is read from the button itself, which keeps this step independent of the
            // wording of its label.
            press(shownControl(frame, dialog->findChild<TvTap*>("gift-redeem")->accessibleName()));
        } else {
            frame->findChild<TvField*>("rules-edit-text")->input()->setText(QStringLiteral("bad entry!"));
            press(shownControl(frame, l10n::tr(u"保存")));
        }
    };
    submit();
    // The refusal may arrive later than the press, so the message is awaited before it is read.
    QTRY_VERIFY(!frame->message().isEmpty());
    const QString message = frame->message();
    // A label that shows the message, in the dialog's tree.
    bool found = false;
    for (QAccessibleInterface* iface : tst::shownAccessibles(frame))
        found = found || (iface->role() == QAccessible::StaticText && iface->text(QAccessible::Name) == message);
    QVERIFY2(found, qPrintable(message));
    // Announced once: the name while it can be read, and the alert.
    QTRY_COMPARE(log.names(QAccessible::Alert), QStringList {message});
    QVERIFY(log.names(QAccessible::NameChanged).contains(message));

    // The same refusal again is announced again: the person tried again.
    submit();
    // Counts alerts instead of comparing texts: the message is the same both times, so a dialog
    // that skipped an unchanged message would stay at 1.
    QTRY_COMPARE(log.names(QAccessible::Alert).size(), 2);
}

void TestAccessibilityPages::snackBarIsAnAlertWithItsActionAsAButton()
{
    Rig rig(QStringLiteral("zh"));
    open(rig, Surface::customRules);
    // The log starts before the deletion, so it catches the alert the snack bar raises when it
    // appears.
    tst::AccessibleEventLog log;
    // Deleting an entry offers its undo.
    QAccessibleInterface* bin = nullptr;
    // More than one row may have a delete control with this name, so the one inside the
    // example.com row is picked. The name is tested first, and the row is looked up only for
    // controls that match it.
    for (QAccessibleInterface* iface : tst::shownAccessibles(&rig.window()))
        if (tst::isAccessibleControl(iface) && iface->text(QAccessible::Name) == l10n::tr(u"删除")
            && byKey<QWidget>(&rig.window(), "rules-entry-domainSuffix:example.com")
                   ->isAncestorOf(static_cast<QWidget*>(iface->object())))
            bin = iface;
    press(bin);
    SnackBarHost& bars = rig.snackBars();
    // Waits for a bar that has an action, so the test does not go on with a message that offers no
    // undo.
    QTRY_VERIFY(bars.isShowing() && !bars.currentActionLabel().isEmpty());
    rig.settle();

    QAccessibleInterface* bar = tst::accessibleOf(&bars);
    QCOMPARE(bar->role(), QAccessible::AlertMessage);
    QCOMPARE(bar->text(QAccessible::Name), bars.currentText());
    QVERIFY(log.names(QAccessible::Alert).contains(bars.currentText()));
    QAccessibleInterface* undo = control(&rig.window(), l10n::tr(u"撤销"));
    QVERIFY(undo);
    QCOMPARE(undo->role(), QAccessible::Button);
    // The button must sit under the bar in the tree, so that a reader who lands on the alert finds
    // its action there.
    QCOMPARE(undo->parent()->object(), &bars);
    press(undo);
    // Undo has two effects to wait for: the row is back on the page, and the bar that offered it
    // is gone.
    QTRY_VERIFY(byKey<QWidget>(&rig.window(), "rules-entry-domainSuffix:example.com"));
    QTRY_VERIFY(!bars.isShowing());

    // A message without an action has no button.
    bars.showMessage(QStringLiteral("已复制"));
    QTRY_VERIFY(bars.isShowing());
    rig.settle();
    // Guards against a button left over from the previous message, which would offer to undo
    // something already undone.
    QCOMPARE(control(&rig.window(), l10n::tr(u"撤销")), nullptr);
    QCOMPARE(tst::accessibleOf(&bars)->text(QAccessible::Name), QStringLiteral("已复制"));
}

void TestAccessibilityPages::backControlIsNamedForWhatItDoes()
{
    Rig rig(QStringLiteral("zh"));
    open(rig, Surface::multiSelect);
    auto* bar = rig.window().findChild<CustomRulesScreen*>()->findChild<TopBar*>();
    // The same interface is kept and read again after each change below, so the test shows that
    // its name follows the state of a living control.
    QAccessibleInterface* back = tst::accessibleOf(bar->backButton());
    QCOMPARE(back->text(QAccessible::Name), QStringLiteral("退出多选"));
    // The language changes while the task stays.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    rig.settle();
    // Compared through the translation in the new language; the next check makes sure that this
    // text differs from the plain back name, or the match would prove little.
    QCOMPARE(back->text(QAccessible::Name), l10n::tr(u"退出多选"));
    QVERIFY(back->text(QAccessible::Name) != l10n::tr(u"后退"));
    // Back to Chinese, because the last comparison is with a Chinese literal.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    rig.settle();

    // Deleting the picked entries leaves the mode: back is back again.
    press(shownControl(&rig.window(), l10n::tr(u"全选")));
    rig.settle();
    press(shownControl(&rig.window(), l10n::tr(u"删除所选")));
    auto* confirm = rig.top<DialogFrame>();
    QVERIFY(confirm);
    // Searched inside the dialog, so a delete control on the page behind it cannot be pressed by
    // mistake.
    press(shownControl(confirm, l10n::tr(u"删除")));
    // The select-all control belongs to the multi-select mode, so its absence shows that the mode
    // has ended.
    QTRY_VERIFY(!control(&rig.window(), l10n::tr(u"全选")));
    QTRY_VERIFY(!rig.window().findChild<QWidget*>("rules-entry-domainSuffix:example.com"));
    // Retried, since the name may change a moment after the entries are gone.
    QTRY_COMPARE(back->text(QAccessible::Name), QStringLiteral("后退"));
}

// Supplies main with the application object that widgets need. The class is declared in a source
// file, so its moc output has to be included below it.
QTEST_MAIN(TestAccessibilityPages)
#include "tst_accessibility_pages.moc"
