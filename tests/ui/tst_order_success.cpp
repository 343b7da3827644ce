// The order success page on the screen rig: the period labels, the trade number on one line, the
// delayed entrance, and what back and "开始使用" give the page below.
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/screens/plans/order_success_screen.h"
#include "ui/widgets/glow_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

namespace {

using Rig = tst::LanguageRig;

// Shared by the tests here. It goes through Plan::fromJson, so it relies on these JSON key names.
// The only price it sets is month_price, although some tests pass other period keys to the page.
Plan plan()
{
    return Plan::fromJson(Json {{"id", 2}, {"name", "高级套餐"}, {"transfer_enable", 300}, {"month_price", 3000}});
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name plus _data,
// so the two must be renamed together.
class TestOrderSuccess : public QObject {
    Q_OBJECT

private slots:
    void periodLabels_data();
    void periodLabels();
    void longTradeNumberStaysOnOneLine();
    void tradeNumberIsShownWholeAndCopied_data();
    void tradeNumberIsShownWholeAndCopied();
    void leavingEarlyStartsNoEntrance();
    void backAndStart_data();
    void backAndStart();
    void gallery_data();
    void gallery();
};

void TestOrderSuccess::periodLabels_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("reset zh") << "zh"
                              << "reset_price"
                              << "重置包";
    QTest::newRow("reset en") << "en"
                              << "reset_price"
                              << "Reset Traffic";
    QTest::newRow("half year zh") << "zh"
                                  << "half_year_price"
                                  << "半年付";
    QTest::newRow("three years en") << "en"
                                    << "three_year_price"
                                    << "3 Years";
    QTest::newRow("one-time zh") << "zh"
                                 << "onetime_price"
                                 << "一次性";
    // A key with no label of its own, and the empty key below, must give the generic word in the
    // current language.
    QTest::newRow("unknown zh") << "zh"
                                << "weekly_price"
                                << "订阅";
    QTest::newRow("unknown en") << "en"
                                << ""
                                << "Subscription";
}

void TestOrderSuccess::periodLabels()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, label);
    // A fresh rig for each row, given the language before the page is built.
    Rig rig({}, language);
    auto* page = rig.show(new OrderSuccessScreen(plan(), key, QStringLiteral("T1")));
    QCOMPARE(page->findChild<QLabel*>("success-period")->text(), label);
}

void TestOrderSuccess::longTradeNumberStaysOnOneLine()
{
    Rig rig({.size = QSize(420, 720)});
    // Eighty digits cannot fit in a window 420 wide, which forces the label to cut the number.
    const QString tradeNo = QString(80, u'7');
    auto* page = rig.show(new OrderSuccessScreen(plan(), QStringLiteral("month_price"), tradeNo));
    rig.settle();
    auto* value = page->findChild<QLabel*>("success-trade-no");
    // The full number stays in the accessible description, while the visible text ends in an
    // ellipsis (U+2026).
    QCOMPARE(value->accessibleDescription(), tradeNo);
    QVERIFY(value->text().endsWith(QChar(0x2026)));
    QVERIFY(!value->wordWrap());
}

void TestOrderSuccess::tradeNumberIsShownWholeAndCopied_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("tradeNo");
    QTest::addColumn<bool>("whole");
    QTest::newRow("a panel's 32 digits fit") << 1000 << QStringLiteral("20261219063000123456789012345678") << true;
    QTest::newRow("the narrowest window") << 800 << QStringLiteral("2026121906300012345678") << true;
    QTest::newRow("too long: cut, copied whole") << 420 << QString(80, u'7') << false;
}

// Support asks for the trade number: it is there to select, and a copy gives all of it.
void TestOrderSuccess::tradeNumberIsShownWholeAndCopied()
{
    QFETCH(int, width);
    QFETCH(QString, tradeNo);
    QFETCH(bool, whole);
    Rig rig({.size = QSize(width, 720)});
    auto* page = rig.show(new OrderSuccessScreen(plan(), QStringLiteral("month_price"), tradeNo));
    rig.settle();
    auto* value = page->findChild<QLabel*>("success-trade-no");
    // Checked both ways: a row with whole set to false fails if the number is shown uncut, so the
    // copy check below really runs on a cut label.
    QCOMPARE(value->text() == tradeNo, whole);
    QVERIFY(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Without this, text left by the previous row or another program could satisfy the final
    // comparison.
    QGuiApplication::clipboard()->clear();
    value->setFocus();
    // The selection covers only the displayed text. In the cut row that is not the full number,
    // yet the copy must still yield all 80 digits.
    value->setSelection(0, int(value->text().size()));
    QTest::keySequence(value, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), tradeNo);
}

void TestOrderSuccess::leavingEarlyStartsNoEntrance()
{
    Rig rig;
    rig.show(new QWidget);
    auto* page = new OrderSuccessScreen(plan(), QStringLiteral("month_price"), QStringLiteral("T1"));
    (void)rig.navigator().push<bool>(page, PageTransition::none());
    // The page must be current before it is hidden, or the test would not exercise leaving it.
    QTRY_COMPARE(rig.navigator().currentPage(), page);
    page->hide();
    // This wait has to outlast the page's entrance delay; if it were shorter, the check below
    // would pass merely because the entrance was not yet due.
    QTest::qWait(450);
    QVERIFY(!page->entranceStarted());
}

void TestOrderSuccess::backAndStart_data()
{
    QTest::addColumn<bool>("start");
    QTest::newRow("back gives nothing") << false;
    QTest::newRow("start gives true") << true;
}

void TestOrderSuccess::backAndStart()
{
    QFETCH(bool, start);
    Rig rig;
    rig.show(new QWidget);
    auto* page = new OrderSuccessScreen(plan(), QStringLiteral("month_price"), QStringLiteral("T1"));
    // The outer optional tells whether the push has finished, the inner one what the page gave.
    // Back ends as a set outer with an empty inner, start as a set outer holding true.
    std::optional<std::optional<bool>> result;
    // The lambda is a temporary that dies before the coroutine resumes, so it captures nothing and
    // takes everything as parameters, which live in the coroutine frame.
    [](Navigator& nav, QWidget* page, std::optional<std::optional<bool>>& out) -> QCoro::Task<> {
        out = co_await nav.push<bool>(page, PageTransition::none());
    }(rig.navigator(), page, result);
    QTRY_COMPARE(rig.navigator().currentPage(), page);
    if (start)
        QTest::mouseClick(page->findChild<GlowButton*>("success-start"), Qt::LeftButton);
    else
        rig.navigator().maybePop();
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->value_or(false), start);
    // value_or(false) above cannot tell an empty result from an explicit false; this check does,
    // so back must give nothing at all.
    QCOMPARE(result->has_value(), start);
}

void TestOrderSuccess::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestOrderSuccess::gallery()
{
    QFETCH(QString, language);
    Rig rig({}, language);
    auto* page = rig.show(
        new OrderSuccessScreen(plan(), QStringLiteral("year_price"), QStringLiteral("2026121906300012345678")));
    // Waiting for the start and then for progress 1.0 keeps the screenshot from catching a
    // half-played entrance.
    QTRY_VERIFY(page->entranceStarted());
    QTRY_VERIFY(page->entrance() >= 1.0);
    rig.shot("order-success-" + language);
}

// The test class is declared in this .cpp, so the moc output has to be included here for its
// Q_OBJECT code to be built.
QTEST_MAIN(TestOrderSuccess)
#include "tst_order_success.moc"
