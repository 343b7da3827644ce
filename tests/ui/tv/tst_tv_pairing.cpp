// The TV pairing page against the fake panel: the code in its forms, the panel's scan, confirm and
// cancel, refusals that keep the step, and how the asking device's name is shown.
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextLayout>

using Step = TvLoginScanController::Step;

namespace {

// The text as a person reads it: the joiners that keep the device name on one line are invisible.
QString shownText(const QLabel* label)
{
    // U+2060 goes without a trace and U+00A0 becomes an ordinary blank, so expected texts can be
    // written plainly. Any other stray invisible character stays in and fails the comparison.
    QString text = label->text();
    text.remove(QChar(0x2060));
    text.replace(QChar(0x00A0), u' ');
    return text;
}

// Where a label of this font, wrapped at `width`, starts its lines.
QList<int> lineStarts(const QString& text, const QFont& font, int width)
{
    // The layout is computed without painting anything. WordWrap breaks only at word boundaries,
    // and the positions returned count the invisible joiners too, so they are comparable only with
    // indexes into the same raw text.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    // createLine() gives an invalid line once the text is used up. Each line needs its width
    // before the next is created, because the width decides where it ends and so where the next
    // begins. For a text that is not empty the first entry is 0.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

} // namespace

// Each page test builds its own ScreenRig, so the requests it counts are its own. It sets the
// language, shows or pushes the page, finds the widgets by object name and waits with the QTRY
// macros, because the panel's answers arrive through the event loop.
class TestTvPairing : public QObject {
    Q_OBJECT

private slots:
    void codeForms_data();
    void codeForms();
    void confirmOrCancel_data();
    void confirmOrCancel();
    void refusalKeepsTheStep_data();
    void refusalKeepsTheStep();
    void scanAnswerShapes_data();
    void scanAnswerShapes();
    void deviceNameIsOneCleanLine_data();
    void deviceNameIsOneCleanLine();
    void wrappedQuestionKeepsTheNameWhole_data();
    void wrappedQuestionKeepsTheNameWhole();
    void initialCodeScansAtOnce();
    void busyIgnoresAValidCodeButChecksText();
    void pushedPageClosesFromItsLastStep();
};

void TestTvPairing::codeForms_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: refused locally

    QTest::newRow("bare") << "12345678"
                          << "12345678";
    QTest::newRow("hyphen between the groups") << "1234-5678"
                                               << "12345678";
    QTest::newRow("blank between the groups") << "1234 5678"
                                              << "12345678";
    QTest::newRow("pairing link") << "vevazev://tv-login?code=87654321"
                                  << "87654321";
    // The second link scheme is accepted as well, and the code inside a link may be grouped just
    // like a typed one.
    QTest::newRow("help-text link") << "velortv://tv-login?code=1234-5678"
                                    << "12345678";
    QTest::newRow("seven digits") << "1234567"
                                  << "";
    // Too long is refused like too short: a ninth digit must not be cut off to make a valid code.
    QTest::newRow("nine digits") << "123456789"
                                 << "";
    // Scheme and digits are fine here, so only the host can be the reason for the refusal.
    QTest::newRow("link with another host") << "vevazev://tv-pair?code=12345678"
                                            << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTvPairing::codeForms()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    tst::ScreenRig rig;
    // The language is fixed before the page is built, because the texts compared below are the
    // Chinese ones.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new TvLoginScanScreen);
    auto* input = page->findChild<TvField*>("tvscan-input");
    // Key clicks send the text through the field's own editing, one character at a time, as a
    // person would enter it.
    QTest::keyClicks(input->input(), typed);
    page->findChild<ActionButton*>("tvscan-next")->activate();
    if (sent.isEmpty()) {
        // There is no change to wait for in a local refusal, so the rig settles first; a request
        // sent by mistake then has the chance to be counted.
        rig.settle();
        QCOMPARE(rig.panel().requests().size(), 0);
        QCOMPARE(page->findChild<StyledLabel*>("tvscan-error")->text(),
            QStringLiteral("请输入电视上显示的 8 位配对码，或粘贴 velortv:// 链接"));
        QCOMPARE(page->controller().step(), Step::input);
        return;
    }
    // No answer is scripted in this test, so the device name in the question below is the one the
    // fake panel gives by default.
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    QCOMPARE(rig.panel().last().route, QStringLiteral("/user/tv-login/scan"));
    // Whatever form was typed, the panel gets eight bare digits: "1234-5678" is sent as
    // "12345678".
    QCOMPARE(rig.panel().last().text("code"), sent);
    QVERIFY(rig.panel().last().hasHeader("Authorization"));
    QCOMPARE(shownText(page->findChild<StyledLabel*>("tvscan-question")),
        QStringLiteral("确认在电视（客厅电视）上登录当前账号？"));
    // The page shows the code in two groups of four, so "12345678" reads "1234 5678" regardless of
    // how it was entered.
    QCOMPARE(page->findChild<StyledLabel*>("tvscan-code")->text(),
        QStringLiteral("配对码 %1 %2").arg(sent.left(4), sent.mid(4)));
    QVERIFY(!page->findChild<StyledLabel*>("tvscan-error")->isVisible());
}

void TestTvPairing::confirmOrCancel_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("doneText");
    QTest::newRow("confirm") << "tvscan-confirm"
                             << "/user/tv-login/confirm"
                             << "已确认，电视将自动完成登录";
    QTest::newRow("cancel") << "tvscan-cancel"
                            << "/user/tv-login/cancel"
                            << "已取消本次电视登录";
}

void TestTvPairing::confirmOrCancel()
{
    QFETCH(QString, button);
    QFETCH(QString, route);
    QFETCH(QString, doneText);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // A code given to the constructor is scanned without a click, which brings the test straight
    // to the confirm step.
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("vevazev://tv-login?code=12345678")));
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    page->findChild<ActionButton*>(button)->activate();
    QTRY_COMPARE(page->controller().step(), Step::done);
    QCOMPARE(rig.panel().last().route, route);
    // The page was opened with a link, yet the follow-up request carries only the digits taken
    // from it.
    QCOMPARE(rig.panel().last().text("code"), QStringLiteral("12345678"));
    QCOMPARE(page->findChild<StyledLabel*>("tvscan-done-text")->text(), doneText);
    QVERIFY(page->findChild<ActionButton*>("tvscan-done")->isVisible());
}

void TestTvPairing::refusalKeepsTheStep_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("network");
    QTest::newRow("confirm refused") << "tvscan-confirm"
                                     << "/user/tv-login/confirm" << false;
    QTest::newRow("cancel refused") << "tvscan-cancel"
                                    << "/user/tv-login/cancel" << false;
    QTest::newRow("confirm, connection dropped") << "tvscan-confirm"
                                                 << "/user/tv-login/confirm" << true;
}

void TestTvPairing::refusalKeepsTheStep()
{
    QFETCH(QString, button);
    QFETCH(QString, route);
    QFETCH(bool, network);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("12345678")));
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    // Only one reply is scripted. The second press further down relies on the panel going back to
    // its normal answer once that reply is used up.
    if (network)
        rig.panel().script("POST", route, {tst::PanelReply::close()});
    else
        rig.panel().script("POST", route, {rig.panel().fail(QStringLiteral("二维码已失效"))});
    page->findChild<ActionButton*>(button)->activate();
    auto* error = page->findChild<StyledLabel*>("tvscan-error");
    // The step stays the same on a refusal and so cannot be waited for; the error line appearing
    // is the sign that the answer has been handled.
    QTRY_VERIFY(error->isVisible());
    // A refusal shows the panel's own message, while a dropped connection has none to show and
    // gets the general network text.
    QCOMPARE(error->text(), network ? QStringLiteral("网络异常，请稍后重试") : QStringLiteral("二维码已失效"));
    QCOMPARE(page->controller().step(), Step::confirm);
    QVERIFY(page->findChild<ActionButton*>("tvscan-confirm")->isVisible());
    // Being visible is not enough: the button must have left its busy state, or the retry below
    // could not start.
    QVERIFY(page->findChild<ActionButton*>("tvscan-confirm")->isLive());

    // The same step can be tried again; the next request clears the line.
    page->findChild<ActionButton*>(button)->activate();
    QTRY_COMPARE(page->controller().step(), Step::done);
    QVERIFY(!error->isVisible());
}

void TestTvPairing::scanAnswerShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("question"); // empty: stays on input with the network text
    QTest::newRow("no device_name") << QByteArray(R"({"data":{"code":"12345678"}})") << "确认在电视上登录当前账号？";
    QTest::newRow("no data") << QByteArray(R"({})") << "确认在电视上登录当前账号？";
    // A device called just "TV" is treated like one without a name, so the question does not
    // repeat the word in brackets.
    QTest::newRow("named TV") << QByteArray(R"({"data":{"device_name":"TV"}})") << "确认在电视上登录当前账号？";
    // Data of the wrong type counts as a failed scan, unlike missing data, which only costs the
    // device name.
    QTest::newRow("data is a text") << QByteArray(R"({"data":"ok"})") << "";
}

void TestTvPairing::scanAnswerShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, question);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    rig.panel().reply("POST", "/user/tv-login/scan", tst::PanelReply::raw(200, answer, "application/json"));
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("12345678")));
    // Both halves are needed. The page is also not busy before its request goes out, so the count
    // shows that the scan was sent and busy() that its answer was handled. The step would not do,
    // since one row ends on the input step where the page began.
    QTRY_VERIFY(rig.panel().count("POST", "/user/tv-login/scan") == 1 && !page->controller().busy());
    if (question.isEmpty()) {
        QCOMPARE(page->controller().step(), Step::input);
        QCOMPARE(page->findChild<StyledLabel*>("tvscan-error")->text(), QStringLiteral("网络异常，请稍后重试"));
    } else {
        QCOMPARE(page->controller().step(), Step::confirm);
        QCOMPARE(shownText(page->findChild<StyledLabel*>("tvscan-question")), question);
    }
}

void TestTvPairing::deviceNameIsOneCleanLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "客厅电视"
                           << "客厅电视";
    // The run of "\r\n\t" collapses into a single blank, and the line break at the end is trimmed
    // away.
    QTest::newRow("line breaks and tabs become one blank") << "Living\r\n\tRoom\n"
                                                           << "Living Room";
    // Direction marks are removed without leaving a blank, the closing ones included, so the
    // letters on either side join up.
    QTest::newRow("direction override and isolate dropped")
        << QString::fromUtf8("TV\u202E\u2066evil\u2069\u202C") << "TVevil";
    // The two characters are handled differently: U+200B vanishes and joins "Bed" to "room", while
    // U+2028 separates lines and so becomes a blank.
    QTest::newRow("zero-width and line separator") << QString::fromUtf8("Bed\u200Broom\u2028TV") << "Bedroom TV";
    // The limit is 32 characters before the ellipsis, so a name of 40 comes out 33 long.
    QTest::newRow("long name cut with an ellipsis") << QString(40, u'x') << QString(32, u'x') + QStringLiteral("…");
    // Nothing is left of this name, and the page must then ask the question without brackets
    // rather than with an empty pair.
    QTest::newRow("only controls: the generic question") << QString::fromUtf8("\u202E\n\u200F") << "";
    // This character takes two UTF-16 units, so 33 of them make a QString of length 66. The limit
    // counts whole characters: 32 stay, which is 64 units. A cut at 32 units would leave only 16.
    const QString emoji = QString::fromUtf8("\U0001F4FA");
    QTest::newRow("characters outside the BMP are not split")
        << emoji.repeated(33) << emoji.repeated(32) + QStringLiteral("…");
}

void TestTvPairing::deviceNameIsOneCleanLine()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The cleaning is checked on its own first, so a failure here points at displayName() and a
    // later one at the way the page uses it.
    QCOMPARE(TvLoginScanController::displayName(name), shown);

    // And on the page, inside the fixed question.
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    rig.panel().reply("POST", "/user/tv-login/scan", rig.panel().ok(Json {{"device_name", name.toStdString()}}));
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("12345678")));
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    const QString question = shownText(page->findChild<StyledLabel*>("tvscan-question"));
    QCOMPARE(question,
        shown.isEmpty() ? QStringLiteral("确认在电视上登录当前账号？")
                        : QStringLiteral("确认在电视（%1）上登录当前账号？").arg(shown));
    QVERIFY(!question.contains(u'\n'));
}

void TestTvPairing::wrappedQuestionKeepsTheNameWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::newRow("zh") << "zh"
                        << "客厅电视";
    QTest::newRow("en") << "en"
                        << "Living Room TV";
    // The blanks in this name are places where ordinary wrapping would break, even though the text
    // around it is Chinese.
    QTest::newRow("zh, latin name") << "zh"
                                    << "Bedroom Box 4K";
}

// However narrow the column, the question breaks around the device name, never inside it.
void TestTvPairing::wrappedQuestionKeepsTheNameWhole()
{
    QFETCH(QString, language);
    QFETCH(QString, name);
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(language));
    rig.panel().reply("POST", "/user/tv-login/scan", rig.panel().ok(Json {{"device_name", name.toStdString()}}));
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("12345678")));
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    auto* label = page->findChild<StyledLabel*>("tvscan-question");
    QVERIFY(shownText(label).contains(name));
    // The accessible name has to be free of the joiners, which serve the line breaking only.
    QCOMPARE(label->accessibleName(), shownText(label));
    // The raw text is kept here, joiners included, because lineStarts() reports positions in that
    // same string.
    const QString text = label->text();
    const QString open = language == u"zh" ? QStringLiteral("（") : QStringLiteral("(");
    // A missing opening bracket gives -1 + 1 = 0, and a missing closing one gives -1; the check
    // below catches both before the positions are used.
    const int from = int(text.indexOf(open)) + 1;
    const int to = int(text.indexOf(language == u"zh" ? QStringLiteral("）") : QStringLiteral(")")));
    QVERIFY(from > 0 && to > from);
    const int nameWidth = QFontMetrics(label->font()).horizontalAdvance(name);
    // The narrowest column still has room for the whole name plus 24 pixels. Below the width of
    // the name a break inside it could not be avoided, and the test would prove nothing.
    for (int width = nameWidth + 24; width <= 440; width += 8) {
        // A line may start on the opening bracket or after the closing one, but nowhere between.
        // With the brackets at 2 and 7, from is 3 and to is 7, so starts up to 2 and from 8 on
        // pass. A start at 3 or 7 fails too, as it would part a bracket from the name.
        for (int start : lineStarts(text, label->font(), width))
            QVERIFY2(start < from || start > to, qPrintable(QStringLiteral("width %1").arg(width)));
    }
}

void TestTvPairing::initialCodeScansAtOnce()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new TvLoginScanScreen(QStringLiteral("87654321")));
    // Checked without waiting: the field holds the code, already grouped, as soon as the page is
    // shown.
    QCOMPARE(page->findChild<TvField*>("tvscan-input")->input()->text(), QStringLiteral("8765 4321"));
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    // Filling the field and starting from the constructor's code must add up to one scan, not two.
    QCOMPARE(rig.panel().count("POST", "/user/tv-login/scan"), 1);
}

void TestTvPairing::busyIgnoresAValidCodeButChecksText()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // The reply never comes, which keeps the page busy for the rest of the test.
    rig.panel().script("POST", "/user/tv-login/scan", {tst::PanelReply::hang()});
    auto* page = rig.show(new TvLoginScanScreen);
    auto* input = page->findChild<TvField*>("tvscan-input")->input();
    QTest::keyClicks(input, "12345678");
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_VERIFY(page->controller().busy());
    QVERIFY(!page->findChild<ActionButton*>("tvscan-next")->isLive());
    // The page turns busy before the request need have reached the panel, so the count is waited
    // for separately. It is the baseline for the two counts below.
    QTRY_COMPARE(rig.panel().count("POST", "/user/tv-login/scan"), 1);
    QTest::keyClick(input, Qt::Key_Return);
    rig.settle();
    QCOMPARE(rig.panel().count("POST", "/user/tv-login/scan"), 1);
    // The first scan is still pending here. A bad text must be reported all the same, so the text
    // is checked before the busy state can end the attempt. The error is expected at once, without
    // waiting.
    input->clear();
    QTest::keyClicks(input, "123");
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(page->findChild<StyledLabel*>("tvscan-error")->isVisible());
    QCOMPARE(rig.panel().count("POST", "/user/tv-login/scan"), 1);
}

void TestTvPairing::pushedPageClosesFromItsLastStep()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // A page underneath gives the navigator something to return to when the pairing page closes.
    auto* root = rig.show(new QWidget);
    // The navigator's page goes away on its own after closing; QPointer turns null then, which the
    // last line checks.
    QPointer<TvLoginScanScreen> page = new TvLoginScanScreen(QStringLiteral("12345678"));
    // The task ends when the pushed page closes. It is kept and awaited only after the last button
    // is pressed, since awaiting it here would never get that far.
    auto pushed = rig.navigator().push(page);
    QTRY_COMPARE(rig.navigator().currentPage(), page.data());
    QTRY_COMPARE(page->controller().step(), Step::confirm);
    page->findChild<ActionButton*>("tvscan-confirm")->activate();
    QTRY_COMPARE(page->controller().step(), Step::done);
    page->findChild<ActionButton*>("tvscan-done")->activate();
    tst::await(std::move(pushed));
    QTRY_COMPARE(rig.navigator().currentPage(), root);
    // The page may be deleted only after the navigator has moved on, so this is waited for as
    // well.
    QTRY_VERIFY(!page);
}

QTEST_MAIN(TestTvPairing)
#include "tst_tv_pairing.moc"
