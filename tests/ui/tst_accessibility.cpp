// What assistive technology (UI Automation, AT-SPI) reads of the program, through the Qt
// accessibility interfaces both bridges use: every control of the sign-in, home, plans and account
// pages has a role and a name in both languages; the press and toggle actions run the control;
// checked and selected are announced as states; a name is announced once per change; and text set
// the way the bridge sets it reaches the sign-in form.
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "platform/preferences.h"
#include "support/accessibility_probe.h"
#include "support/fake_routing_lists.h"
#include "support/screen_rig.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/kit/tv_tap_accessible.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/home/shield_core_v15.h"
#include "ui/screens/plans/plans_screen.h"
#include "ui/screens/shell/desktop_nav.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/check_box.h"
#include "ui/widgets/ledger/fin_field.h"
#include "ui/widgets/toggle_switch.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The signed-in shell on the rig, on one of its tabs.
struct Shell {
    // Has to stay the first member: lists is initialised from rig.panel(), and members are built
    // in the order they are declared.
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    RootShell* shell = nullptr;

    explicit Shell(const QString& language)
        : rig({.size = QSize(1280, 900)})
    {
        // Language and localization scope are in place before the shell is created, so its widgets
        // find their texts in the window they are shown in.
        tst::await(LocaleController::setCode(language));
        AppLocalizations::installScope(&rig.window());
        shell = rig.show(new RootShell);
        // A QTRY_VERIFY that times out returns from the function around it. Inside the lambda that
        // ends only the lambda: the failure is recorded and the constructor still completes.
        [&] { QTRY_VERIFY(!shell->controller().initializing()); }();
    }
};

enum class Page { signIn, home, plans, account };

} // namespace

// Lets a QVariant carry Page, which a test data column needs. The macro has to stand at global
// scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Page)

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots and, if it fails, runs none of them, so no
    // test reads the interfaces while accessibility is inactive.
    void initTestCase();
    void everyControlHasARoleAndAName_data();
    void everyControlHasARoleAndAName();
    void pressRunsTheControlOnlyWhenAvailable_data();
    void pressRunsTheControlOnlyWhenAvailable();
    void checkedAndSelectedAreAnnouncedAsStates_data();
    void checkedAndSelectedAreAnnouncedAsStates();
    void nameIsAnnouncedOncePerChange();
    void connectBlockIsAButtonNamedByItsState();
    void textSetThroughTheInterfaceReachesTheSignIn_data();
    void textSetThroughTheInterfaceReachesTheSignIn();
    void tvCodeSetThroughTheInterfaceIsSent();
    void amountSetThroughTheInterfaceCountsAsAnEdit_data();
    void amountSetThroughTheInterfaceCountsAsAnEdit();
    void scrollAreaChildPastItsEndIsNone();
};

void TestAccessibility::initTestCase()
{
    QVERIFY(tst::activateAccessibility());
}

void TestAccessibility::everyControlHasARoleAndAName_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<QString>("language");
    // Two languages times four pages give eight rows, each named after both, such as home-en.
    for (const char* language : {"zh", "en"}) {
        const QString code = QString::fromLatin1(language);
        QTest::addRow("sign-in-%s", language) << Page::signIn << code;
        QTest::addRow("home-%s", language) << Page::home << code;
        QTest::addRow("plans-%s", language) << Page::plans << code;
        QTest::addRow("account-%s", language) << Page::account << code;
    }
}

void TestAccessibility::everyControlHasARoleAndAName()
{
    QFETCH(Page, page);
    QFETCH(QString, language);

    // Only one of the two is filled. Both live at function scope because window points into
    // whichever it is, and the checks after the branches still use it.
    std::unique_ptr<tst::ScreenRig> signInRig;
    std::unique_ptr<Shell> shell;
    QWidget* window = nullptr;
    if (page == Page::signIn) {
        // The sign-in page needs a rig without a session, so it can't use Shell, which waits for
        // the signed-in shell to start.
        signInRig = std::make_unique<tst::ScreenRig>(tst::ScreenRig::Options {.signedIn = false});
        tst::await(LocaleController::setCode(language));
        AppLocalizations::installScope(&signInRig->window());
        signInRig->show(new AuthScreen([] {}));
        window = &signInRig->window();
    } else {
        shell = std::make_unique<Shell>(language);
        window = &shell->rig.window();
        if (page == Page::home) {
            // The notice over the page: its confirm button is a control too.
            QTRY_COMPARE(shell->rig.overlays().count(), 1);
        } else if (page == Page::plans) {
            shell->shell->switchTab(ShellTab::plans);
            QTRY_VERIFY(window->findChild<QWidget*>("plans-list"));
        } else {
            shell->shell->switchTab(ShellTab::account);
            AccountScreen* account = nullptr;
            // The page appears only some time after the tab switch, so each try searches again and
            // stores what it finds; the inner parentheses mark the assignment as meant.
            QTRY_VERIFY((account = window->findChild<AccountScreen*>()));
            // Not loading is not enough by itself: a result must also have arrived, so that the
            // page is read with its content.
            QTRY_VERIFY(!account->controller()->loading() && account->controller()->resultSerial() > 0);
        }
        // The tree is walked only once the switch is over and the rig has settled, so that the
        // controls collected belong to this row's page.
        QTRY_VERIFY(!shell->shell->switching());
        shell->rig.settle();
    }

    const QList<QAccessibleInterface*> controls = tst::accessibleControls(window);
    // Faults are gathered and joined, so a single run names every control that lacks a role or a
    // name.
    QStringList faults;
    for (QAccessibleInterface* iface : controls) {
        const QAccessible::Role role = iface->role();
        // Client is the role Qt gives a plain widget that declares none, so it counts as missing.
        // A name made of spaces counts as empty.
        if (role == QAccessible::Client || role == QAccessible::NoRole
            || iface->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(tst::describeAccessible(iface));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    // The walk reached the page, not just the window.
    QVERIFY2(controls.size() >= 5, qPrintable(QString::number(controls.size())));
    // What assistive technology told apart before by English words is now a state.
    for (QAccessibleInterface* iface : controls)
        QVERIFY2(
            !QStringList({"on", "off", "checked", "unchecked", "busy"}).contains(iface->text(QAccessible::Description)),
            qPrintable(tst::describeAccessible(iface)));
}

void TestAccessibility::pressRunsTheControlOnlyWhenAvailable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("busy");
    QTest::newRow("with-action") << "action" << true << false;
    QTest::newRow("disabled") << "disabled" << false << false;
    QTest::newRow("no-action") << "none" << false << false;
    // A busy button is expected to report both states: busy, and disabled because it is not
    // available.
    QTest::newRow("busy") << "busy" << false << true;
}

void TestAccessibility::pressRunsTheControlOnlyWhenAvailable()
{
    QFETCH(QString, setup);
    QFETCH(bool, available);
    QFETCH(bool, busy);

    tst::ScreenRig rig;
    int runs = 0;
    auto* button = new ActionButton(ActionButton::Kind::primary, QStringLiteral("续费"));
    auto* page = rig.show(new QWidget);
    // setParent hides a widget, even one already shown, so show has to come after it.
    button->setParent(page);
    button->show();
    // The row without an action leaves the button enabled as a widget; it must still be announced
    // as disabled, since a press would do nothing.
    if (setup != QLatin1String("none"))
        button->setAction([&] { ++runs; });
    if (setup == QLatin1String("disabled"))
        button->setEnabled(false);
    if (setup == QLatin1String("busy"))
        button->setBusy(true);

    QAccessibleInterface* iface = tst::accessibleOf(button);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("续费"));
    QCOMPARE(bool(iface->state().disabled), !available);
    QCOMPARE(bool(iface->state().busy), busy);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    // value(0) gives an empty string when there are no actions, so a missing press action fails
    // the comparison instead of reading past the list.
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // Called in the unavailable rows too: a client may ask for the press whatever the state says,
    // and the control itself has to ignore it.
    actions->doAction(QAccessibleActionInterface::pressAction());
    rig.settle();
    QCOMPARE(runs, available ? 1 : 0);
}

void TestAccessibility::checkedAndSelectedAreAnnouncedAsStates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("role");
    QTest::newRow("check-box") << "check-box" << int(QAccessible::CheckBox);
    // The switch shares the check-box role and is told apart by neither role nor state, so both
    // rows run through the same checks.
    QTest::newRow("switch") << "switch" << int(QAccessible::CheckBox);
    QTest::newRow("rail-tab") << "rail-tab" << int(QAccessible::PageTab);
}

void TestAccessibility::checkedAndSelectedAreAnnouncedAsStates()
{
    QFETCH(QString, kind);
    QFETCH(int, role);

    tst::ScreenRig rig;
    auto* page = rig.show(new QWidget);
    // TvTap is the common base of the three controls, which lets the checks below treat them
    // alike.
    TvTap* control = nullptr;
    if (kind == QLatin1String("check-box"))
        control = new CheckBox(QStringLiteral("记住密码"), false, page);
    else if (kind == QLatin1String("switch"))
        control = new ToggleSwitch(false, page);
    else {
        auto* entry = new NavEntry(AppIcon::home, true, page);
        entry->setLabel(QStringLiteral("首页"));
        // The shell selects a tab when it is tapped.
        entry->setOnTap([entry] { entry->setSelected(true); });
        control = entry;
    }
    control->show();
    // The role decides which set of words applies: a tab is selectable, selected and pressed; the
    // other two are checkable, checked and toggled.
    const bool tab = role == int(QAccessible::PageTab);
    QAccessibleInterface* iface = tst::accessibleOf(control);
    QCOMPARE(int(iface->role()), role);
    QVERIFY(!iface->state().checked && !iface->state().selected);
    QCOMPARE(bool(iface->state().checkable), !tab);
    QCOMPARE(bool(iface->state().selectable), tab);

    // Started after the control is built and shown, so the events counted below come from the
    // action alone.
    tst::AccessibleEventLog log;
    const QString action = tab ? QAccessibleActionInterface::pressAction() : QAccessibleActionInterface::toggleAction();
    QVERIFY(iface->actionInterface()->actionNames().contains(action));
    iface->actionInterface()->doAction(action);
    rig.settle();

    QCOMPARE(bool(tab ? iface->state().selected : iface->state().checked), true);
    const QList<tst::AccessibleEvent> changes = log.of(control, QAccessible::StateChanged);
    // One action, one announcement: a second event for the same change would be read out twice.
    QCOMPARE(changes.size(), 1);
    // The bits of a state change event tell which states changed, not their new value; that is why
    // the state itself is read just above.
    QCOMPARE(bool(tab ? changes.front().changed.selected : changes.front().changed.checked), true);
    // The change must not also go out as a changed description, or it would be announced as text
    // on top of the state.
    QCOMPARE(log.of(control, QAccessible::DescriptionChanged).size(), 0);
}

void TestAccessibility::nameIsAnnouncedOncePerChange()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // Started before the page exists, so the names its widgets take while being built are recorded
    // as well.
    tst::AccessibleEventLog log;
    auto* page = rig.show(new AuthScreen([] {}));
    auto* submit = page->findChild<ActionButton*>("login-submit");
    QVERIFY(submit);
    QCOMPARE(tst::accessibleOf(submit)->text(QAccessible::Name), QStringLiteral("登录"));

    tst::await(LocaleController::setCode(QStringLiteral("en")));
    rig.settle();
    const QString english = tst::accessibleOf(submit)->text(QAccessible::Name);
    // Asks only for some other, non-empty text, so rewording the English label doesn't break the
    // test.
    QVERIFY(english != QStringLiteral("登录") && !english.isEmpty());

    // Every object announces each name it takes once: no repeat of the name it already had.
    QHash<QObject*, QStringList> names;
    // Sorts the names by object in the order they were announced. Events without an object are
    // left out, as there is nothing to file them under.
    for (const tst::AccessibleEvent& r : log.events())
        if (r.type == QAccessible::NameChanged && r.object)
            names[r.object].append(r.name);
    QStringList faults;
    // Only neighbours are compared. A name that returns after another one, as in A, B, A, is a
    // real change and passes; A, A is a repeat and is reported.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        for (int i = 1; i < it.value().size(); ++i)
            if (it.value()[i] == it.value()[i - 1])
                faults.append(QString::fromLatin1(it.key()->metaObject()->className()) + u' ' + it.key()->objectName()
                    + QStringLiteral(": ") + it.value().join(u'|'));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Built outside the window it reads the English fallback first; in the window, its own text once.
    const QStringList submitNames = names.value(submit);
    QCOMPARE(submitNames.count(QStringLiteral("登录")), 1);
    QCOMPARE(submitNames.value(submitNames.size() - 1), english);
}

void TestAccessibility::connectBlockIsAButtonNamedByItsState()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* home = rig.show(new HomeDashboard);
    int toggles = 0;
    home->setOnToggle([&] { ++toggles; });
    // Started once the dashboard is up, so it holds only the announcements caused by the two
    // states set below.
    tst::AccessibleEventLog log;
    QAccessibleInterface* iface = tst::accessibleOf(home->button());
    QCOMPARE(iface->role(), QAccessible::Button);

    // While busy, the block must be announced as disabled, and a press asked for all the same must
    // not reach the handler.
    home->setValues({.isConnected = false, .isBusy = true, .statusText = QString(), .nodeName = std::nullopt});
    // Compared with the page's own label instead of fixed words: what matters is that the spoken
    // name follows the state shown.
    QCOMPARE(iface->text(QAccessible::Name), home->stateLabel());
    QVERIFY(iface->state().disabled);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    rig.settle();
    QCOMPARE(toggles, 0);

    // The same values three times stand for the page's repeated refresh. The busy state gave one
    // name change, the first call here gives the second, and the other two must add none, which
    // makes the 2 expected below.
    for (int i = 0; i < 3; ++i)
        home->setValues(
            {.isConnected = true, .isBusy = false, .statusText = QString(), .nodeName = QStringLiteral("HK 01")});
    QCOMPARE(iface->text(QAccessible::Name), home->stateLabel());
    QVERIFY(!iface->state().disabled);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    rig.settle();
    // Still one in total, so the press made while busy was dropped and not kept for later.
    QCOMPARE(toggles, 1);
    // The page refreshes every second while connected; the name is announced when it changes.
    QCOMPARE(log.of(home->button(), QAccessible::NameChanged).size(), 2);

    // The info cards read out with their values.
    auto* nodeCard = home->findChild<TvTap*>("home-node-card");
    QVERIFY(nodeCard);
    // Only the node's name is required; the rest of the card's wording is left open.
    QVERIFY2(tst::accessibleOf(nodeCard)->text(QAccessible::Name).contains(QStringLiteral("HK 01")),
        qPrintable(tst::accessibleOf(nodeCard)->text(QAccessible::Name)));
}

void TestAccessibility::textSetThroughTheInterfaceReachesTheSignIn_data()
{
    QTest::addColumn<bool>("throughTextInterface");
    QTest::newRow("editable-text-interface") << true;
    // QLineEdit::setText emits textChanged but not textEdited, so this row fails if the form
    // listens for typed edits alone.
    QTest::newRow("set-text") << false;
}

void TestAccessibility::textSetThroughTheInterfaceReachesTheSignIn()
{
    QFETCH(bool, throughTextInterface);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    int signedIn = 0;
    auto* page = rig.show(new AuthScreen([&] { ++signedIn; }));
    // Takes the object name of the field around the input and finds the line edit inside it, then
    // sets the text in the way the row asks for.
    auto fill = [&](const char* field, const QString& text) {
        auto* input = page->findChild<QWidget*>(field)->findChild<QLineEdit*>();
        QVERIFY(input);
        if (throughTextInterface) {
            QAccessibleInterface* iface = tst::accessibleOf(input);
            QVERIFY(iface->editableTextInterface());
            // The range from 0 to the character count covers whatever the input held, so the text
            // is replaced and not added to.
            iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), text);
        } else {
            input->setText(text);
        }
        QCOMPARE(input->text(), text);
    };
    fill("login-identifier-field", rig.panel().account.email);
    fill("login-password-field", rig.panel().account.password);
    // Checked before submitting, to show that the text reached the controller and not just the
    // visible input.
    QCOMPARE(page->controller().identifier(), rig.panel().account.email);

    auto* submit = page->findChild<ActionButton*>("login-submit");
    // Pressed through the interface as well, so the whole sign-in runs without a key or mouse
    // event.
    tst::accessibleOf(submit)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(signedIn, 1);
    // Reads the request itself: both values must have left the form as they were set.
    const tst::PanelRequest sent = rig.panel().requestsTo("/guest/miniapp/account/login").front();
    QCOMPARE(sent.text("identifier"), rig.panel().account.email);
    QCOMPARE(sent.text("password"), rig.panel().account.password);
}

void TestAccessibility::tvCodeSetThroughTheInterfaceIsSent()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new TvLoginScanScreen);
    QLineEdit* input = page->findChild<TvField*>("tvscan-input")->input();
    QAccessibleInterface* iface = tst::accessibleOf(input);
    // The code is given in two groups with a space, as a person may write it. The request must
    // carry the eight digits alone, so 1234 5678 becomes 12345678.
    iface->editableTextInterface()->replaceText(
        0, iface->textInterface()->characterCount(), QStringLiteral("1234 5678"));
    tst::accessibleOf(page->findChild<ActionButton*>("tvscan-next"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Exactly one request: setting the text must not send the code on its own in addition to the
    // press.
    QTRY_COMPARE(rig.panel().count("POST", "/user/tv-login/scan"), 1);
    QCOMPARE(rig.panel().last().text("code"), QStringLiteral("12345678"));
}

void TestAccessibility::amountSetThroughTheInterfaceCountsAsAnEdit_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("kept");
    QTest::newRow("valid") << "19.99"
                           << "19.99";
    // The amount keeps two decimals and drops what follows, so 12.345 becomes 12.34.
    QTest::newRow("cut to the amount rule") << "12.345"
                                            << "12.34";
    // No character survives, so the field ends up empty instead of keeping its earlier 50.
    QTest::newRow("nothing valid") << "abc"
                                   << "";
}

void TestAccessibility::amountSetThroughTheInterfaceCountsAsAnEdit()
{
    QFETCH(QString, set);
    QFETCH(QString, kept);

    tst::ScreenRig rig;
    auto* field = rig.show(new FinField(QStringLiteral("金额"), true, QStringLiteral("¥ ")));
    // Connected before the first setText, so an edit wrongly reported for the program's own text
    // would be counted.
    QSignalSpy edits(field, &FinField::edited);
    // The program's own text is no edit.
    field->setText(QStringLiteral("50"));
    QCOMPARE(edits.size(), 0);

    QAccessibleInterface* iface = tst::accessibleOf(field->input());
    QVERIFY(iface->editableTextInterface());
    // Replaces all of the 50 set above, whose character count of 2 is the end of the range.
    iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), set);
    QCOMPARE(field->text(), kept);
    // One signal even when the text is cut: a listener must not hear 12.345 first and 12.34 after
    // it.
    QCOMPARE(edits.size(), 1);
    // The signal has to carry the text as kept, since a listener may use it without asking the
    // field again.
    QCOMPARE(edits.front().front().toString(), kept);
}

void TestAccessibility::scrollAreaChildPastItsEndIsNone()
{
    // A client walking the tree asks for the children it counted before; a scroll bar that hid
    // in between leaves one child fewer.
    TvTapAccessible::install();
    QScrollArea area;
    auto* content = new QWidget;
    // Content 400 high in an area 100 high needs the vertical bar, while 100 wide in 200 needs no
    // horizontal one.
    content->setFixedSize(100, 400);
    area.setWidget(content);
    area.resize(200, 100);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(iface);
    // The viewport and the one visible bar.
    QTRY_COMPARE(iface->childCount(), 2);
    // QAbstractScrollArea puts each scroll bar into a container widget, and it is this container
    // that the tree lists, hence parentWidget().
    QCOMPARE(iface->child(1)->object(), area.verticalScrollBar()->parentWidget());
    // Position and child have to agree in both directions, or a client stepping between siblings
    // would lose its place.
    QCOMPARE(iface->indexOfChild(iface->child(1)), 1);

    // At 20 high the content fits, so the bar hides. The same interface is then asked again, as a
    // client holding on to it would do.
    content->setFixedSize(100, 20);
    QTRY_VERIFY(!area.verticalScrollBar()->isVisible());
    QCOMPARE(iface->childCount(), 1);
    // Index 1 was valid a moment ago. It must now give null, not the hidden bar, and so must a
    // negative index.
    QCOMPARE(iface->child(1), nullptr);
    QCOMPARE(iface->child(-1), nullptr);
    // The viewport keeps index 0, so what a client remembers about it stays true when the bar
    // goes.
    QCOMPARE(iface->child(0)->object(), area.viewport());
    QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
