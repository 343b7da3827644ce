// The proxy-settings page and the list editor on the screen rig: the program's rule store over
// the rig's preferences, a rule-data manager aimed at a local mirror, and the engine (not
// connected here; the end-to-end test runs it live).
#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "platform/preferences.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "support/fake_mirror.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/routing/custom_rules_controller.h"
#include "ui/screens/routing/custom_rules_screen.h"
#include "ui/screens/routing/routing_row.h"
#include "ui/screens/routing/routing_settings_controller.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/top_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The addSummary table has a QList<CustomEntry> column, so Qt's meta-type system has to know the
// element type. The macro specialises a Qt template and therefore stands at global scope, before
// the anonymous namespace.
Q_DECLARE_METATYPE(CustomEntry)

namespace {

// Tests also use this to rebuild an entry they seeded, just to get its key() for a row name such
// as "rules-entry-" plus the key. The key does not depend on the enabled flag: the row of a
// disabled off.com is found through an enabled copy.
CustomEntry entry(const QString& value, EntryKind kind, RuleAction action, bool enabled = true, QString note = {})
{
    return CustomEntry(value, kind, action, enabled, std::move(note));
}

// Shorthand for the commonest case, a domain-suffix entry, on the direct list unless told
// otherwise.
CustomEntry domain(const QString& value, RuleAction action = RuleAction::direct, bool enabled = true)
{
    return entry(value, EntryKind::domainSuffix, action, enabled);
}

// The rig with a mirror and a rule-data manager aimed at it.
struct Rig {
    tst::ScreenRig screens;
    QTemporaryDir assets;
    tst::FakeMirror mirror;
    // Declared last and so destroyed first, while the mirror it asks and the folder it was pointed
    // at still exist.
    std::unique_ptr<GeoDataManager> geo;

    // The language comes first because the tests compare shown texts word for word. Each rule-data
    // file is on disk before the manager is made, so the manager starts with a complete local set.
    explicit Rig(const QString& lang = QStringLiteral("zh"))
    {
        tst::await(LocaleController::setCode(lang));
        for (const QString& name : GeoDataManager::allFiles())
            tst::writeFile(assets.filePath(name), shipped(name));
        GeoDataManager::Options o;
        o.publicKey = tst::FakeMirror::publicKey();
        o.mirrorOrigin = mirror.origin();
        o.assetFolder = assets.path();
        geo = std::make_unique<GeoDataManager>(o);
    }
    // The content depends on the name alone, "shipped geosite.dat\n" for example. A test can thus
    // publish the very same bytes on the mirror to get an "up to date" result.
    static QByteArray shipped(const QString& name) { return "shipped " + name.toUtf8() + "\n"; }

    // The store is shared by the whole process, so entries set here are seen by each page and
    // controller built from services().
    RoutingStore& store() { return RoutingStore::instance(); }
    // Hands out plain pointers. The rule-data manager stays owned by this rig, so pages must not
    // use it after the rig is gone.
    RoutingScreenServices services() { return {&store(), geo.get(), &V2rayService::instance()}; }
    // Call it before building the page or attaching a spy, so that its save is neither missed by
    // the page nor counted by the spy. It loads first and then replaces just the entries and the
    // direct list's switch; other settings keep their loaded values.
    void seed(const QList<CustomEntry>& entries, bool blacklistOn = true)
    {
        tst::await(store().load());
        const RoutingSettings s = store().settings().copyWith({.entries = entries, .blacklistEnabled = blacklistOn});
        tst::await(store().save(s));
    }
    RoutingSettingsScreen* settingsPage() { return screens.show(new RoutingSettingsScreen(services())); }
    CustomRulesScreen* rulesPage(RuleAction action = RuleAction::direct)
    {
        return screens.show(new CustomRulesScreen(action, services()));
    }
    // Waits for the named dialog to become the topmost overlay, since dialogs may appear a few
    // event-loop turns after the call that opens them. Returns null if it does not come, which
    // callers turn into a failure with QVERIFY.
    DialogFrame* dialog(const QString& name)
    {
        DialogFrame* frame = nullptr;
        tst::waitFor([&] {
            frame = qobject_cast<DialogFrame*>(screens.overlays().topContent());
            return frame && frame->objectName() == name;
        });
        // The wait may have run out with a different dialog on top, so the name is checked once
        // more before the frame is returned.
        return frame && frame->objectName() == name ? frame : nullptr;
    }
};

QStringList texts(const QList<CustomEntry>& entries)
{
    QStringList out;
    for (const CustomEntry& e : entries)
        out << e.text();
    return out;
}

// Typed as a person types it (any script), so the field reports each edit.
void type(QWidget* input, const QString& text)
{
    for (const QChar ch : text) {
        // The key code is 0 and the character travels as the event's text. That way full-width
        // letters, which the search test needs, are typed like plain ones.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(input, &press);
    }
}

// Returns null when no descendant has both this type and this object name. Most callers use the
// result at once, so the names here have to change together with those in the pages.
template <class W>
W* child(QWidget* page, const QString& name)
{
    return page->findChild<W*>(name);
}

} // namespace

// Qt Test runs a slot ending in _data first and then its namesake once per row. Each test builds
// its own Rig, but the rule store and the engine are process-wide, so a test that depends on
// entries has to seed them itself.
class TestRoutingScreens : public QObject {
    Q_OBJECT

private slots:
    void listRowsCountLiveEntries_data();
    void listRowsCountLiveEntries();
    void presetsShowDefaultsAndStoreOnlyTheOneSwitched();
    void selectedModeCardDoesNothing();
    void checkTimeIsLocalWithoutLeadingZeros();
    void updateNowReportsTheCheck_data();
    void updateNowReportsTheCheck();
    void updateWhileAnotherRunsWaitsForIt();
    void closingDuringUpdateShowsNothing();
    void countsFollowTheListEditor();
    void tunSwitchStoresTheFlagWhileDisconnected();

    void addSummary_data();
    void addSummary();
    void blankAddDoesNothing();
    void search_data();
    void search();
    void longListIsReachedToItsEnd_data();
    void longListIsReachedToItsEnd();
    void selectAllTogglesTheShownEntries();
    void multiSelectButtonsNeedEntries();
    void backLeavesMultiSelectFirst();
    void edit_data();
    void edit();
    void editSavesOnEnter();
    void addBoxGrowsBeforeItScrolls();
    void undoBringsADisabledEntryBackEnabled();
    void undoAfterThePageClosed();
    void exportCountsDisabledEntries();
    void importOpensTheAddDialogWithTheClipboard();
    void clearAsksEvenWhenEmpty();
    void deleteSelectedLeavesMultiSelect();
    void selectionFollowsTheStore();

    void gallery_data();
    void gallery();
};

// ---- proxy settings ----

void TestRoutingScreens::listRowsCountLiveEntries_data()
{
    QTest::addColumn<bool>("listOn");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("on") << true << "这些网站用本机网络直连 · 3 条"
                        << "这些网站一定走代理节点 · 1 条";
    // Switching the direct list off adds a suffix to its own row but leaves the count at 3; the
    // proxy row does not change.
    QTest::newRow("direct list off") << false << "这些网站用本机网络直连 · 3 条 · 已停用"
                                     << "这些网站一定走代理节点 · 1 条";
}

void TestRoutingScreens::listRowsCountLiveEntries()
{
    QFETCH(bool, listOn);
    QFETCH(QString, direct);
    QFETCH(QString, proxy);
    Rig rig;
    // A deleted entry can stay in the stored list with its flag set, so the count has to filter it
    // out.
    const CustomEntry gone = domain(QStringLiteral("gone.com")).copyWith({.deleted = true});
    rig.seed({domain(QStringLiteral("a.com")), domain(QStringLiteral("b.com"), RuleAction::direct, false), gone,
                 entry(QStringLiteral("10.0.0.0/8"), EntryKind::ipCidr, RuleAction::direct),
                 domain(QStringLiteral("p.com"), RuleAction::proxy)},
        listOn);
    auto* page = rig.settingsPage();
    QCOMPARE(child<RoutingRow>(page, "routing-list-direct")->subtitle(), direct);
    QCOMPARE(child<RoutingRow>(page, "routing-list-proxy")->subtitle(), proxy);
    QCOMPARE(child<ToggleSwitch>(page, "routing-list-direct-switch")->isChecked(), listOn);
}

void TestRoutingScreens::presetsShowDefaultsAndStoreOnlyTheOneSwitched()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.settingsPage();
    // Nothing was switched by the user yet, so these are the built-in defaults: four on and two
    // off.
    const QMap<QString, bool> shown = {{"apple_cn", true}, {"win_update", true}, {"steam_cn", true}, {"games_cn", true},
        {"google_cn", false}, {"cn_video", false}};
    for (auto it = shown.begin(); it != shown.end(); ++it)
        QVERIFY2(child<ToggleSwitch>(page, "routing-preset-" + it.key() + "-switch")->isChecked() == it.value(),
            qPrintable(it.key()));
    child<RoutingRow>(page, "routing-preset-google_cn")->activate();
    // The stored map holds just the preset that was touched. The other five stay absent and go on
    // following their defaults, so a page that wrote all six would fail here.
    QTRY_COMPARE(rig.store().settings().presets(), (QMap<QString, bool> {{"google_cn", true}}));
    QVERIFY(child<ToggleSwitch>(page, "routing-preset-google_cn-switch")->isChecked());
}

void TestRoutingScreens::selectedModeCardDoesNothing()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.settingsPage();
    // Attached after seed(), whose own save would otherwise be counted.
    QSignalSpy saves(&rig.store(), &RoutingStore::changes);
    auto* outbound = child<RoutingRow>(page, "routing-mode-outbound");
    auto* global = child<RoutingRow>(page, "routing-mode-global");
    QVERIFY(outbound->selected());
    outbound->activate();
    // Gives a wrongly started save time to reach the spy before its count is read.
    rig.screens.settle();
    QCOMPARE(saves.size(), 0);
    global->activate();
    QTRY_COMPARE(rig.store().settings().direction(), RoutingDirection::global);
    QTRY_VERIFY(global->selected());
    QVERIFY(!outbound->selected());
    // Still counted from the start of the spy: the tap on the selected card added nothing and the
    // real change saved once.
    QCOMPARE(saves.size(), 1);
}

// Month and day have no leading zero while hours and minutes keep theirs: 2026-03-05 09:07 reads
// "3月5日 09:07". The QDateTime values are built without a time zone and so are local time.
void TestRoutingScreens::checkTimeIsLocalWithoutLeadingZeros()
{
    Rig rig;
    QCOMPARE(RoutingSettingsController::checkTimeText(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), "3月5日 09:07");
    QCOMPARE(RoutingSettingsController::checkTimeText(QDateTime(QDate(2026, 12, 25), QTime(23, 59))), "12月25日 23:59");
    // A fresh manager has neither downloaded nor checked anything, so the line shows the built-in
    // version and "not checked". The controller works without a page here.
    QCOMPARE(RoutingSettingsController(rig.services()).rulesStatus(), "版本 内置 · 检查于 未检查");
}

void TestRoutingScreens::updateNowReportsTheCheck_data()
{
    QTest::addColumn<QString>("mirror");
    QTest::addColumn<QString>("message");
    // How the status line must end. Empty means that the line must not mention a failure at all.
    QTest::addColumn<QString>("statusEnd");
    QTest::newRow("up to date") << "same"
                                << "规则已是最新"
                                << "";
    QTest::newRow("replaced") << "new"
                              << "规则已更新，下次连接生效"
                              << "";
    QTest::newRow("failed") << "down"
                            << "更新失败，继续使用本地规则"
                            << " · 上次更新失败，使用本地规则";
}

// Each row puts the mirror in one state, presses the update button and then checks both the snack
// bar and the status line that remains on the page.
void TestRoutingScreens::updateNowReportsTheCheck()
{
    QFETCH(QString, mirror);
    QFETCH(QString, message);
    QFETCH(QString, statusEnd);
    Rig rig;
    rig.mirror.setVersion("2026.12.01");
    // "same" publishes exactly the bytes the rig wrote to disk, so there is nothing to replace.
    // "new" publishes different bytes, and "down" stops the mirror so that the check itself fails.
    if (mirror == "same")
        rig.mirror.publish("geosite.dat", Rig::shipped("geosite.dat"));
    else if (mirror == "new")
        rig.mirror.publish("geosite.dat", "newer geosite");
    else
        rig.mirror.stop();
    auto* page = rig.settingsPage();
    auto* button = child<TextButton>(page, "routing-rules-update");
    QVERIFY(button->isVisible());
    button->activate();
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QCOMPARE(rig.screens.snackBars().currentText(), message);
    // While an update runs a spinner takes the button's place, so this proves that the button came
    // back, after a failure as well.
    QVERIFY(button->isVisible());
    const QString status = child<RoutingRow>(page, "routing-rules")->subtitle();
    // The check time is filled in for all three rows: a failed attempt counts as a check too.
    QVERIFY2(status.contains(u"检查于 ") && !status.contains(u"未检查"), qPrintable(status));
    QVERIFY2(statusEnd.isEmpty() ? !status.contains(u"失败") : status.endsWith(statusEnd), qPrintable(status));
    if (mirror == "new")
        QVERIFY2(status.startsWith(u"版本 2026.12.01 · "), qPrintable(status));
}

// Pressing the button during a running update must join that update: the page shows its spinner,
// then reports the shared result as if it had started the download itself.
void TestRoutingScreens::updateWhileAnotherRunsWaitsForIt()
{
    Rig rig;
    rig.mirror.publish("geosite.dat", "newer geosite");
    rig.mirror.setFileFault("geosite.dat", tst::FakeMirror::FileFault::Hold);
    auto* page = rig.settingsPage();
    // The hourly update is under way.
    auto hourly = rig.geo->refresh();
    // The held request proves that the first download is really in progress. Without this wait the
    // button could be pressed before it and the test would no longer cover the overlap.
    QTRY_COMPARE(rig.mirror.held("geosite.dat"), 1);
    child<TextButton>(page, "routing-rules-update")->activate();
    // Leaves time for a wrong second request or an early message to appear before the checks
    // below.
    rig.screens.settle();
    QVERIFY(page->findChild<Spinner*>()->isVisible());
    QVERIFY(!child<TextButton>(page, "routing-rules-update")->isVisible());
    QVERIFY(!rig.screens.snackBars().isShowing());
    rig.mirror.release("geosite.dat");
    QVERIFY(tst::await(std::move(hourly)));
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QCOMPARE(rig.screens.snackBars().currentText(), "规则已更新，下次连接生效");
    QVERIFY(!page->findChild<Spinner*>()->isVisible());
    // No second download was started.
    QCOMPARE(rig.mirror.count("/rules/geosite.dat"), 1);
}

// The update outlives the page that started it. Its result has to be dropped without a message and
// without touching the destroyed page.
void TestRoutingScreens::closingDuringUpdateShowsNothing()
{
    Rig rig;
    rig.mirror.publish("geosite.dat", "newer geosite");
    rig.mirror.setFileFault("geosite.dat", tst::FakeMirror::FileFault::Hold);
    // A plain page lies underneath, so that the settings page can be popped.
    rig.screens.show(new QWidget);
    auto* page = new RoutingSettingsScreen(rig.services());
    (void)rig.screens.navigator().push(page, PageTransition::none());
    rig.screens.settle();
    child<TextButton>(page, "routing-rules-update")->activate();
    // The page is closed only once its download is on the way; otherwise there might be no pending
    // result to deliver.
    QTRY_COMPARE(rig.mirror.held("geosite.dat"), 1);
    QPointer<RoutingSettingsScreen> gone(page);
    QVERIFY(rig.screens.navigator().pop());
    // The page goes once its exit transition has run, which takes longer on a loaded machine.
    QTRY_VERIFY(!gone);
    // Released after the page is destroyed, so the update finishes with nobody left to show it.
    rig.mirror.release("geosite.dat");
    QTRY_VERIFY(!rig.geo->isRefreshing());
    // The refresh has ended, but a message could still be queued; it gets the chance to show
    // before the check.
    rig.screens.settle();
    QVERIFY(!rig.screens.snackBars().isShowing());
}

// The row on the settings page keeps its count while the editor is open and reads it again after
// the pop: 1 at first, then 1 + 2 = 3.
void TestRoutingScreens::countsFollowTheListEditor()
{
    Rig rig;
    rig.seed({domain(QStringLiteral("a.com"))});
    auto* page = rig.settingsPage();
    page->openList(RuleAction::direct);
    CustomRulesScreen* editor = nullptr;
    // The assignment is part of the retried condition. The cast gives null as long as the current
    // page is another one, so the loop ends with the pointer to the opened editor.
    QTRY_VERIFY((editor = qobject_cast<CustomRulesScreen*>(rig.screens.navigator().currentPage())));
    tst::await(editor->controller().add(QStringLiteral("b.com\nc.com")));
    // Not before the editor closes.
    QCOMPARE(child<RoutingRow>(page, "routing-list-direct")->subtitle(), "这些网站用本机网络直连 · 1 条");
    QVERIFY(rig.screens.navigator().pop());
    QTRY_COMPARE(child<RoutingRow>(page, "routing-list-direct")->subtitle(), "这些网站用本机网络直连 · 3 条");
}

// Activates the row rather than the switch, then checks the three places that must agree: the
// engine's flag, the switch and the stored preference. With no connection running there is nothing
// to tell the user, so no snack bar may appear.
void TestRoutingScreens::tunSwitchStoresTheFlagWhileDisconnected()
{
    Rig rig;
    auto* page = rig.settingsPage();
    auto* toggle = child<ToggleSwitch>(page, "routing-tun-switch");
    QVERIFY(!toggle->isChecked());
    child<RoutingRow>(page, "routing-tun")->activate();
    QTRY_VERIFY(V2rayService::instance().tunEnabled());
    QTRY_VERIFY(toggle->isChecked());
    // value_or(false) makes a preference that was never written fail the test too.
    QVERIFY(Preferences::instance().getBool(QString::fromLatin1(V2rayService::tunPreferenceKey)).value_or(false));
    QVERIFY(!rig.screens.snackBars().isShowing());
}

// ---- the list editor ----

void TestRoutingScreens::addSummary_data()
{
    // The list is passed as an int and cast back to RuleAction in the test.
    QTest::addColumn<int>("list");
    QTest::addColumn<QList<CustomEntry>>("existing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("after");
    const auto d = RuleAction::direct;
    const auto p = RuleAction::proxy;
    QTest::newRow("three new, a duplicate, two bad")
        << int(d) << QList<CustomEntry> {domain("example.com")} << "a.com\nb.com\nexample.com\nbad name\nc.com\nx..y"
        << "新增 3 条，重复 1 条，格式错误 2 条：第 4 行：不是有效的域名或 IP：bad name; 第 6 行：不是有效的域名或 "
           "IP：x..y"
        << QStringList {"example.com", "a.com", "b.com", "c.com"};
    // All five lines are counted but just the first two are spelled out, which keeps the message
    // short. The duplicate part is left out when it is zero, whereas the "added" part stays even
    // at 0.
    QTest::newRow("five bad lines, two messages")
        << int(d) << QList<CustomEntry> {} << "a b\nc d\ne f\ng h\ni j"
        << "新增 0 条，格式错误 5 条：第 1 行：不是有效的域名或 IP：a b; 第 2 行：不是有效的域名或 IP：c d"
        << QStringList {};
    // A value sits on one list at a time. Adding it here takes it off the proxy list, and that
    // counts as moved, not as added.
    QTest::newRow("moved from the other list") << int(d) << QList<CustomEntry> {domain("moved.com", p)} << "moved.com"
                                               << "新增 0 条，从另一个名单移过来 1 条" << QStringList {"moved.com"};
    // Comment lines, with an ASCII or a full-width number sign, are neither entries nor errors.
    QTest::newRow("only comments") << int(d) << QList<CustomEntry> {} << "# a\n＃ b"
                                   << "新增 0 条" << QStringList {};
    // A LAN address is well formed, so it is refused under a count of its own and not as a format
    // error. The other line is still added.
    QTest::newRow("private target on the proxy list")
        << int(p) << QList<CustomEntry> {} << "192.168.1.1\nok.com"
        << "新增 1 条，局域网地址不能强制走代理 1 条" << QStringList {"ok.com"};
    // The "en:" at the start of the row name makes the test use the English texts. This row covers
    // the singular forms.
    QTest::newRow("en: English comma, one of each")
        << int(p) << QList<CustomEntry> {domain("example.com", p)} << "192.168.1.1\nok.com\nexample.com"
        << "1 added, 1 duplicate, 1 LAN address cannot be forced through the proxy"
        << QStringList {"example.com", "ok.com"};
    // The moved entry keeps its stored place in front of b.com and c.com, and the two new ones
    // follow: moved, b, c, a, d. Two duplicates also call for the plural form.
    QTest::newRow("en: many") << int(d) << QList<CustomEntry> {domain("moved.com", p), domain("b.com"), domain("c.com")}
                              << "moved.com\na.com\nd.com\nb.com\nc.com"
                              << "2 added, 1 moved from the other list, 2 duplicates"
                              << QStringList {"moved.com", "b.com", "c.com", "a.com", "d.com"};
}

void TestRoutingScreens::addSummary()
{
    QFETCH(int, list);
    QFETCH(QList<CustomEntry>, existing);
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QFETCH(QStringList, after);
    Rig rig(
        QString::fromLatin1(QTest::currentDataTag()).startsWith(u"en:") ? QStringLiteral("en") : QStringLiteral("zh"));
    rig.seed(existing);
    const auto action = RuleAction(list);
    auto* page = rig.rulesPage(action);
    page->openAdd(text);
    DialogFrame* frame = rig.dialog("rules-add-dialog");
    QVERIFY(frame);
    // The text handed to openAdd() must reach the box unchanged, since the line numbers in the
    // summary refer to it.
    QCOMPARE(frame->findChild<QPlainTextEdit*>()->toPlainText(), text);
    // In these dialogs the last action confirms and the first one closes without saving.
    frame->actions().last()->activate();
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QCOMPARE(rig.screens.snackBars().currentText(), summary);
    QCOMPARE(texts(page->controller().items()), after);
    // Holds for each row, even those that added nothing: a confirmed text that is not blank marks
    // the page as edited.
    QVERIFY(page->controller().edited());
}

// White space alone counts as no input. Confirming closes the dialog without a message or a save,
// and the page stays unedited, unlike a text made up of comments.
void TestRoutingScreens::blankAddDoesNothing()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.rulesPage();
    QSignalSpy saves(&rig.store(), &RoutingStore::changes);
    page->openAdd(QStringLiteral("  \n\t "));
    DialogFrame* frame = rig.dialog("rules-add-dialog");
    QVERIFY(frame);
    frame->actions().last()->activate();
    rig.screens.settle();
    QTRY_COMPARE(rig.screens.overlays().count(), 0);
    QVERIFY(!rig.screens.snackBars().isShowing());
    QCOMPARE(saves.size(), 0);
    QVERIFY(!page->controller().edited());
}

void TestRoutingScreens::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("count");
    QTest::newRow("upper case") << "EXAMPLE" << QStringList {"example.com"} << "找到 1 条 / 共 4 条";
    QTest::newRow("full-width") << "ｅｘａｍｐｌｅ" << QStringList {"example.com"} << "找到 1 条 / 共 4 条";
    QTest::newRow("prefix") << "full:" << QStringList {"full:www.test.org"} << "找到 1 条 / 共 4 条";
    QTest::newRow("note") << "Office" << QStringList {"1.2.3.0/24"} << "找到 1 条 / 共 4 条";
    QTest::newRow("nothing") << "zzz" << QStringList {} << "找到 0 条 / 共 4 条";
}

void TestRoutingScreens::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QFETCH(QString, count);
    Rig rig;
    rig.seed({domain("example.com"), entry("www.test.org", EntryKind::domainFull, RuleAction::direct),
        entry("abc", EntryKind::domainKeyword, RuleAction::direct),
        entry("1.2.3.0/24", EntryKind::ipCidr, RuleAction::direct, true, "office printer")});
    auto* page = rig.rulesPage();
    auto* field = child<TvField>(page, "rules-search");
    QCOMPARE(field->label(), "搜索（共 4 条）");
    type(field->input(), query);
    // The query is kept as typed, full-width letters and capitals included; folding must not
    // change what the field holds.
    QCOMPARE(page->controller().query(), query);
    QCOMPARE(texts(page->controller().filtered()), found);
    QCOMPARE(child<StyledLabel>(page, "rules-match-count")->text(), count);
    // The line for an empty result shares its label with the one for an empty list, so both its
    // visibility and its wording are checked.
    QCOMPARE(child<StyledLabel>(page, "rules-empty")->isVisible(), found.isEmpty());
    if (found.isEmpty())
        QCOMPARE(child<StyledLabel>(page, "rules-empty")->text(), "没有匹配的条目");
}

void TestRoutingScreens::longListIsReachedToItsEnd_data()
{
    QTest::addColumn<int>("windowHeight");
    QTest::newRow("window") << 720;
    // Taller than the rows of the first steps: no scroll bar until more are made.
    QTest::newRow("tall window") << 8000;
}

// Rows are created in steps as the list is scrolled, so a row may not exist yet. That is why
// lookups check for null before asking whether the row is visible.
void TestRoutingScreens::longListIsReachedToItsEnd()
{
    QFETCH(int, windowHeight);
    Rig rig;
    rig.screens.window().resize(1000, windowHeight);
    QList<CustomEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries << domain(QStringLiteral("host%1.example.com").arg(i));
    // The single address comes after 300 domains and under its own heading, which makes it the
    // last row to be created.
    const CustomEntry address = entry("10.8.0.0/16", EntryKind::ipCidr, RuleAction::direct);
    entries << address;
    rig.seed(entries);
    auto* page = rig.rulesPage();
    const auto row = [page](const CustomEntry& e) { return child<RoutingRow>(page, "rules-entry-" + e.key()); };
    // Headings are looked up by their text, which includes the count, so a match proves the number
    // as well.
    const auto heading = [page](const QString& text) {
        for (StyledLabel* label : page->findChildren<StyledLabel*>())
            if (label->text() == text)
                return label;
        // A bare nullptr would give the lambda a second return type and not compile; the cast
        // keeps it at StyledLabel*.
        return static_cast<StyledLabel*>(nullptr);
    };
    QVERIFY(heading("域名 · 300") && heading("域名 · 300")->isVisible());
    QVERIFY(heading("IP · 1"));
    // Dragged to the end again and again, the list gets to its last rows.
    QScrollBar* bar = page->findChild<QScrollArea*>()->verticalScrollBar();
    // Each retry first drags the bar to its present maximum. That leads to more rows and so to a
    // larger maximum, and the loop goes on until the last row exists and can be seen.
    QTRY_VERIFY((bar->setValue(bar->maximum()), row(address) && row(address)->isVisible()));
    QVERIFY(row(domain("host299.example.com"))->isVisible());
    QVERIFY(heading("IP · 1")->isVisible());
    // Far down the list, a long press picks its row in multi-select mode.
    const CustomEntry far = domain("host250.example.com");
    // Enters the mode through the controller with the row's key, as a long press would. The row
    // was created while scrolling, so its selected look can be checked directly.
    page->controller().enterMultiSelect(far.key());
    QVERIFY(row(far) && row(far)->selected());
    page->controller().exitMultiSelect();

    // A search shows rows from anywhere in the list.
    bar->setValue(0);
    // Matches host29 and host290 to host299, whose rows lie far apart in the full list.
    type(child<TvField>(page, "rules-search")->input(), "host29");
    QVERIFY(row(domain("host295.example.com")) && row(domain("host295.example.com"))->isVisible());
    // Either state is right for a row that does not match: not created, or created and hidden.
    QVERIFY(!row(domain("host0.example.com")) || !row(domain("host0.example.com"))->isVisible());
    // Headings count what the search shows. With no address found the heading drops to 0 and is
    // hidden, but the label itself stays.
    QVERIFY(!heading("IP · 0")->isVisible());
    page->controller().setQuery({});
    QVERIFY(row(domain("host0.example.com"))->isVisible());
}

// Select all works on the shown entries and acts as a toggle: it clears them when all of them are
// selected already and selects them otherwise.
void TestRoutingScreens::selectAllTogglesTheShownEntries()
{
    Rig rig;
    rig.seed({domain("a.com"), domain("b.com"), domain("other.org")});
    auto* page = rig.rulesPage();
    CustomRulesController& c = page->controller();
    c.enterMultiSelect(domain("other.org").key());
    c.setQuery(QStringLiteral(".com"));
    c.selectAll();
    // The search shows a.com and b.com. Together with other.org, selected earlier and now out of
    // sight, that makes three.
    QCOMPARE(c.selected().size(), 3);
    c.selectAll();
    // Only the shown entries left the selection.
    QCOMPARE(c.selected(), QSet<QString> {domain("other.org").key()});
    c.setQuery({});
    // One of three is selected at this point, so the first call completes the selection and the
    // second empties it.
    c.selectAll();
    c.selectAll();
    QVERIFY(c.selected().isEmpty());
    // An empty selection does not end multi-select mode; the title still counts.
    QCOMPARE(page->findChild<TopBar*>()->title(), "已选 0 条");
}

// With no entries there is nothing to select, and with nothing selected there is nothing to
// delete. The buttons follow both conditions as they change.
void TestRoutingScreens::multiSelectButtonsNeedEntries()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.rulesPage();
    QVERIFY(!child<IconButton>(page, "rules-multi-select")->isEnabled());
    QCOMPARE(child<StyledLabel>(page, "rules-empty")->text(), "还没有条目，点右下角\"添加\"");
    // Added through the store and not through the page, so the button is enabled by the page
    // following the store's changes.
    tst::await(rig.store().addEntries({domain("a.com")}));
    QTRY_VERIFY(child<IconButton>(page, "rules-multi-select")->isEnabled());
    child<IconButton>(page, "rules-multi-select")->activate();
    QVERIFY(page->controller().multiSelect());
    QVERIFY(child<IconButton>(page, "rules-delete-selected")->isVisible());
    // Entering the mode with the button selects nothing, so the delete button is visible but
    // cannot be used yet.
    QVERIFY(!child<IconButton>(page, "rules-delete-selected")->isEnabled());
    // In multi-select mode activating a row selects it; outside that mode the same call opens the
    // edit dialog.
    child<RoutingRow>(page, "rules-entry-" + domain("a.com").key())->activate();
    QVERIFY(child<IconButton>(page, "rules-delete-selected")->isEnabled());
    QVERIFY(child<RoutingRow>(page, "rules-entry-" + domain("a.com").key())->selected());
}

// The first back request is used up by leaving multi-select mode, which also drops the selection;
// the second one closes the page.
void TestRoutingScreens::backLeavesMultiSelectFirst()
{
    Rig rig;
    rig.seed({domain("a.com")});
    rig.screens.show(new QWidget);
    auto* page = new CustomRulesScreen(RuleAction::direct, rig.services());
    (void)rig.screens.navigator().push(page, PageTransition::none());
    QTRY_COMPARE(rig.screens.navigator().currentPage(), page);
    page->controller().enterMultiSelect(domain("a.com").key());
    // False means that the page refused to close, not that there was no page to pop.
    QVERIFY(!rig.screens.navigator().maybePop());
    QVERIFY(!page->controller().multiSelect());
    QVERIFY(page->controller().selected().isEmpty());
    QCOMPARE(rig.screens.navigator().currentPage(), page);
    QVERIFY(rig.screens.navigator().maybePop());
}

void TestRoutingScreens::edit_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("typed");
    // The error line while the dialog stays open; empty when it closes.
    QTest::addColumn<QString>("error");
    // The snack bar's text after the dialog closed. Empty also means that nothing may have been
    // saved.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");
    const int d = int(RuleAction::direct);
    const int p = int(RuleAction::proxy);
    // Domains are compared without regard to case, so this is the same entry: the dialog closes
    // silently and saves nothing.
    QTest::newRow("only the case differs") << d << "Example.COM"
                                           << ""
                                           << "" << QStringList {"example.com", "taken.com"};
    // Another kind makes it another entry. The old one goes and the new one is put at the end,
    // which is why taken.com comes first afterwards.
    QTest::newRow("to a full domain") << d << "full:example.com"
                                      << ""
                                      << "已修改为 full:example.com" << QStringList {"taken.com", "full:example.com"};
    // The edit must not merge two entries. Both stay, and a message says that nothing was changed.
    QTest::newRow("onto another entry") << d << "taken.com"
                                        << ""
                                        << "已存在相同条目，未修改" << QStringList {"example.com", "taken.com"};
    // This text can be read, so the dialog closes and the refusal comes as a snack bar, unlike the
    // unreadable texts below that keep it open.
    QTest::newRow("private target on the proxy list")
        << p << "192.168.0.1"
        << ""
        << "局域网地址不能强制走代理" << QStringList {"example.com", "taken.com"};
    QTest::newRow("range of several blocks") << d << "1.2.3.1-1.2.3.9"
                                             << "修改时只能填一条（IP 范围请删除后重新添加）"
                                             << "" << QStringList {"example.com", "taken.com"};
    // A comment holds no entry, so it gets the same request for input as an empty field would.
    QTest::newRow("only a comment") << d << "# nothing"
                                    << "请输入内容"
                                    << "" << QStringList {"example.com", "taken.com"};
    QTest::newRow("unreadable") << d << "a b"
                                << "不是有效的域名或 IP：a b"
                                << "" << QStringList {"example.com", "taken.com"};
}

void TestRoutingScreens::edit()
{
    QFETCH(int, list);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    Rig rig;
    const auto action = RuleAction(list);
    rig.seed({domain("example.com", action), domain("taken.com", action)});
    auto* page = rig.rulesPage(action);
    QSignalSpy saves(&rig.store(), &RoutingStore::changes);
    child<RoutingRow>(page, "rules-entry-" + domain("example.com", action).key())->activate();
    DialogFrame* frame = rig.dialog("rules-edit-dialog");
    QVERIFY(frame);
    auto* input = frame->findChild<TvField*>()->input();
    QCOMPARE(input->text(), "example.com");
    input->setText(typed);
    frame->actions().last()->activate();
    rig.screens.settle();
    // A refused text leaves the dialog open with its reason, so it has to be cancelled before the
    // common checks that follow.
    if (!error.isEmpty()) {
        QCOMPARE(frame->message(), error);
        QCOMPARE(rig.screens.overlays().count(), 1);
        frame->actions().first()->activate();
    }
    QTRY_COMPARE(rig.screens.overlays().count(), 0);
    // Covers the cancelled dialogs as well as the edit that changed just the case: no message, no
    // save and no edited mark.
    if (message.isEmpty()) {
        rig.screens.settle();
        QVERIFY(!rig.screens.snackBars().isShowing());
        QCOMPARE(saves.size(), 0);
        QVERIFY(!page->controller().edited());
    } else {
        QTRY_VERIFY(rig.screens.snackBars().isShowing());
        QCOMPARE(rig.screens.snackBars().currentText(), message);
        // The mark also covers the attempts that were answered with a refusal and left the list as
        // it was, so it does not prove that an entry changed.
        QVERIFY(page->controller().edited());
    }
    QCOMPARE(texts(page->controller().items()), after);
}

// Return on the main keys and Enter on the number pad are different keys in Qt; one is used for
// the refused text and the other for the accepted one.
void TestRoutingScreens::editSavesOnEnter()
{
    Rig rig;
    rig.seed({domain("example.com")});
    auto* page = rig.rulesPage();
    child<RoutingRow>(page, "rules-entry-" + domain("example.com").key())->activate();
    DialogFrame* frame = rig.dialog("rules-edit-dialog");
    QVERIFY(frame);
    QLineEdit* input = frame->findChild<TvField*>()->input();
    // A text the check refuses keeps the dialog open with its message.
    input->setText(QStringLiteral("a b"));
    QTest::keyClick(input, Qt::Key_Return);
    rig.screens.settle();
    QCOMPARE(frame->message(), QStringLiteral("不是有效的域名或 IP：a b"));
    QCOMPARE(rig.screens.overlays().count(), 1);
    input->setText(QStringLiteral("full:example.com"));
    QTest::keyClick(input, Qt::Key_Enter);
    QTRY_COMPARE(rig.screens.overlays().count(), 0);
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QCOMPARE(rig.screens.snackBars().currentText(), QStringLiteral("已修改为 full:example.com"));
}

void TestRoutingScreens::addBoxGrowsBeforeItScrolls()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.rulesPage();
    page->openAdd({});
    DialogFrame* frame = rig.dialog("rules-add-dialog");
    QVERIFY(frame);
    auto* field = frame->findChild<QPlainTextEdit*>("rules-add-text");
    // The dialog itself has to give the box the focus, so that typing works without a click.
    QTRY_VERIFY(field->hasFocus());
    // Turns a point four pixels inside the visible area into the line drawn there, so the number
    // tells which line is at the top and not where the cursor is.
    auto firstShown = [field] { return field->cursorForPosition(QPoint(4, 4)).blockNumber(); };
    auto lastShown
        = [field] { return field->cursorForPosition(QPoint(4, field->viewport()->height() - 4)).blockNumber(); };
    // Typed line by line: up to ten lines the box grows and the first line stays in sight.
    for (int i = 1; i <= 6; ++i) {
        QTest::keyClicks(field, QStringLiteral("site%1.com").arg(i));
        // No Return after the last line, so the final state has no empty line at the end.
        if (i < 6)
            QTest::keyClick(field, Qt::Key_Return);
        rig.screens.settle();
        QCOMPARE(firstShown(), 0);
        // Every line is in sight, down to the one the cursor is on.
        QCOMPARE(lastShown(), i < 6 ? i : i - 1);
    }
    // A paste longer than the box shows its first line.
    field->clear();
    QStringList lines;
    // Fourteen lines are more than the ten the box can grow to, so it has to scroll. After a paste
    // the cursor is at the end, and the view would normally follow it there.
    for (int i = 0; i < 14; ++i)
        lines << QStringLiteral("pasted%1.com").arg(i);
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    rig.screens.settle();
    QCOMPARE(field->toPlainText(), lines.join(u'\n'));
    QCOMPARE(firstShown(), 0);
    frame->actions().first()->activate();
}

// Undo puts the entry back in its old place ahead of b.com, but switched on, even though it was
// off when it was deleted.
void TestRoutingScreens::undoBringsADisabledEntryBackEnabled()
{
    Rig rig;
    rig.seed({domain("off.com", RuleAction::direct, false), domain("b.com")});
    auto* page = rig.rulesPage();
    auto* row = child<RoutingRow>(page, "rules-entry-" + domain("off.com").key());
    // Struck-out text is how a row shows that its entry is disabled.
    QVERIFY(row->titleLabel()->font().strikeOut());
    row->findChild<IconButton*>()->activate();
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QCOMPARE(rig.screens.snackBars().currentText(), "已删除 off.com");
    QCOMPARE(rig.screens.snackBars().currentActionLabel(), "撤销");
    QCOMPARE(texts(page->controller().items()), QStringList {"b.com"});
    QVERIFY(rig.screens.snackBars().triggerAction());
    QTRY_COMPARE(texts(page->controller().items()), (QStringList {"off.com", "b.com"}));
    QVERIFY(page->controller().items().first().enabled());
}

// The snack bar outlives the editor, so its undo action must work through the store and not
// through the destroyed page.
void TestRoutingScreens::undoAfterThePageClosed()
{
    Rig rig;
    rig.seed({domain("a.com")});
    auto* settings = rig.settingsPage();
    settings->openList(RuleAction::direct);
    CustomRulesScreen* editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<CustomRulesScreen*>(rig.screens.navigator().currentPage())));
    rig.screens.settle();
    child<RoutingRow>(editor, "rules-entry-" + domain("a.com").key())->findChild<IconButton*>()->activate();
    QTRY_VERIFY(rig.screens.snackBars().isShowing());
    QPointer<CustomRulesScreen> gone(editor);
    QVERIFY(rig.screens.navigator().pop());
    // Waits for the editor to be really destroyed; during the exit transition it would still exist
    // and the undo would prove nothing.
    QTRY_VERIFY(!gone);
    QTRY_COMPARE(child<RoutingRow>(settings, "routing-list-direct")->subtitle(), "这些网站用本机网络直连 · 0 条");
    QCOMPARE(rig.screens.snackBars().currentActionLabel(), "撤销");
    QVERIFY(rig.screens.snackBars().triggerAction());
    QTRY_COMPARE(rig.store().settings().liveEntries().size(), 1);
    // The settings page follows a change made after the editor was closed, so the count returns
    // from 0 to 1.
    QTRY_COMPARE(child<RoutingRow>(settings, "routing-list-direct")->subtitle(), "这些网站用本机网络直连 · 1 条");
}

void TestRoutingScreens::exportCountsDisabledEntries()
{
    Rig rig;
    rig.seed({domain("a.com"), domain("off.com", RuleAction::direct, false), domain("p.com", RuleAction::proxy)});
    auto* page = rig.rulesPage();
    page->runMenu(QStringLiteral("export"));
    QCOMPARE(rig.screens.snackBars().currentText(), "已复制 2 条到剪贴板");
    QCOMPARE(QGuiApplication::clipboard()->text(), rig.store().exportText(RuleAction::direct));
    QVERIFY(QGuiApplication::clipboard()->text().contains(u"off.com"));
    QVERIFY(!page->controller().edited());
}

// Import adds nothing by itself: it opens the add dialog filled from the clipboard, and the
// entries reach the list once the user confirms.
void TestRoutingScreens::importOpensTheAddDialogWithTheClipboard()
{
    Rig rig;
    rig.seed({});
    auto* page = rig.rulesPage();
    QGuiApplication::clipboard()->setText(QStringLiteral("x.com\ny.com"));
    child<IconButton>(page, "rules-menu")->activate();
    QWidget* menu = nullptr;
    // The overlay on top may at first be missing or another one, so the name is part of the
    // retried condition.
    QTRY_VERIFY((menu = rig.screens.overlays().topContent()) && menu->objectName() == "rules-menu-popup");
    child<TextButton>(menu, "rules-menu-import")->activate();
    DialogFrame* frame = rig.dialog("rules-add-dialog");
    QVERIFY(frame);
    QCOMPARE(frame->findChild<QPlainTextEdit*>()->toPlainText(), "x.com\ny.com");
    frame->actions().last()->activate();
    QTRY_COMPARE(texts(page->controller().items()), (QStringList {"x.com", "y.com"}));
    QCOMPARE(rig.screens.snackBars().currentText(), "新增 2 条");
}

// The count refers to the shown list, which is empty, while the one stored entry is on the proxy
// list. Confirming still saves once and marks the page as edited.
void TestRoutingScreens::clearAsksEvenWhenEmpty()
{
    Rig rig;
    rig.seed({domain("p.com", RuleAction::proxy)});
    auto* page = rig.rulesPage();
    QSignalSpy saves(&rig.store(), &RoutingStore::changes);
    page->runMenu(QStringLiteral("clear"));
    DialogFrame* frame = rig.dialog("rules-clear-dialog");
    QVERIFY(frame);
    QCOMPARE(frame->title(), "清空本列表？");
    QCOMPARE(qobject_cast<QLabel*>(frame->content())->text(), "将删除 0 条");
    frame->actions().last()->activate();
    QTRY_COMPARE(saves.size(), 1);
    QVERIFY(page->controller().edited());
    // The other list keeps its entry.
    QCOMPARE(rig.store().settings().liveEntries().size(), 1);
}

// Deleting the selection ends the mode as well, and the title changes from the count back to the
// name of the list.
void TestRoutingScreens::deleteSelectedLeavesMultiSelect()
{
    Rig rig;
    rig.seed({domain("a.com"), domain("b.com"), domain("c.com")});
    auto* page = rig.rulesPage();
    CustomRulesController& c = page->controller();
    c.enterMultiSelect(domain("a.com").key());
    c.toggleSelected(domain("c.com").key());
    child<IconButton>(page, "rules-delete-selected")->activate();
    DialogFrame* frame = rig.dialog("rules-delete-dialog");
    QVERIFY(frame);
    QCOMPARE(frame->title(), "删除所选 2 条？");
    frame->actions().last()->activate();
    QTRY_COMPARE(texts(c.items()), QStringList {"b.com"});
    QVERIFY(!c.multiSelect());
    QVERIFY(c.selected().isEmpty());
    QCOMPARE(page->findChild<TopBar*>()->title(), "不走代理（黑名单）");
}

// The selection is kept as keys, so an entry that vanishes from the store has to leave it too.
// Otherwise the title would count, and a delete would name, an entry that no longer exists.
void TestRoutingScreens::selectionFollowsTheStore()
{
    Rig rig;
    rig.seed({domain("a.com"), domain("b.com")});
    auto* page = rig.rulesPage();
    CustomRulesController& c = page->controller();
    c.enterMultiSelect(domain("a.com").key());
    c.toggleSelected(domain("b.com").key());
    QCOMPARE(page->findChild<TopBar*>()->title(), "已选 2 条");
    // Another device removed one of them.
    tst::await(rig.store().removeEntry(rig.store().settings().liveEntries().first()));
    QTRY_COMPARE(page->findChild<TopBar*>()->title(), "已选 1 条");
    QCOMPARE(texts(c.selectedEntries()), QStringList {"b.com"});
}

// ---- pictures ----

void TestRoutingScreens::gallery_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Takes pictures of the pages in each language; the few checks make sure that a state was reached
// before it is pictured. Each rig has its own block, so the first is gone before the second uses
// the shared store.
void TestRoutingScreens::gallery()
{
    QFETCH(QString, lang);
    {
        Rig rig(lang);
        rig.seed({domain("example.com"), domain("off.example", RuleAction::direct, false),
            entry("www.bank.example", EntryKind::domainFull, RuleAction::direct),
            entry("video", EntryKind::domainKeyword, RuleAction::direct),
            entry("10.8.0.0/16", EntryKind::ipCidr, RuleAction::direct, true, QStringLiteral("office VPN")),
            entry("203.0.113.7/32", EntryKind::ipCidr, RuleAction::direct), domain("chatgpt.com", RuleAction::proxy)});
        auto* settings = rig.settingsPage();
        rig.screens.shot("routing-settings-" + lang);
        settings->controller().setListEnabled(RuleAction::proxy, false);
        // The switch is saved asynchronously; the picture has to wait until the store has the new
        // value.
        QTRY_VERIFY(!rig.store().settings().whitelistEnabled());
        rig.screens.shot("routing-settings-list-off-" + lang);
        auto* scroll = settings->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        rig.screens.shot("routing-settings-bottom-" + lang);

        auto* rules = rig.rulesPage();
        rig.screens.shot("routing-rules-" + lang);
        type(child<TvField>(rules, "rules-search")->input(), "example");
        rig.screens.shot("routing-rules-search-" + lang);
        // The filter is reset through the controller and the field is emptied separately, so that
        // the next picture shows neither.
        rules->controller().setQuery({});
        child<TvField>(rules, "rules-search")->input()->clear();
        rules->controller().enterMultiSelect(domain("example.com").key());
        rules->controller().toggleSelected(entry("10.8.0.0/16", EntryKind::ipCidr, RuleAction::direct).key());
        rig.screens.shot("routing-rules-multi-" + lang);
        rules->controller().exitMultiSelect();
        rules->openEdit(rules->controller().items().first());
        DialogFrame* edit = rig.dialog("rules-edit-dialog");
        QVERIFY(edit);
        // A text the check refuses, so the dialog stays open and the picture includes its error
        // message.
        edit->findChild<TvField*>()->input()->setText("1.2.3.1-1.2.3.9");
        edit->actions().last()->activate();
        // The dialog has faded in.
        QTest::qWait(400);
        rig.screens.shot("routing-rules-edit-" + lang);
        edit->actions().first()->activate();
        QTRY_COMPARE(rig.screens.overlays().count(), 0);
        rules->openAdd();
        QVERIFY(rig.dialog("rules-add-dialog"));
        QTest::qWait(400);
        rig.screens.shot("routing-rules-add-" + lang);
    }
    {
        Rig rig(lang);
        rig.seed({});
        // The empty page is pictured for the proxy list, the one whose filled page does not appear
        // above.
        rig.rulesPage(RuleAction::proxy);
        rig.screens.shot("routing-rules-empty-" + lang);
    }
}

QTEST_MAIN(TestRoutingScreens)
#include "tst_routing_screens.moc"
