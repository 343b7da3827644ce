/*
 * Checks how a TV sign-in code is read from typed text or a link, shown in two groups and named in
 * a confirmation title, and that the link service has nothing to hand out when no link came in.
 * The first three are table tests of free functions; the title also depends on the language set
 * through LocaleController. Language and link service are shared by the whole process, so a test
 * must not leave them changed for the next one.
 */
#include "l10n/locale_controller.h"
#include "panel/tv_login_code.h"
#include "panel/tv_login_link_service.h"
#include "support/test_helpers.h"

#include <QSignalSpy>
#include <QTest>

using OptText = std::optional<QString>;
// Lets a table column hold an optional, so rows can tell none from an empty text.
Q_DECLARE_METATYPE(OptText)

class TestTvLoginCode : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void confirmTitle_data();
    void confirmTitle();
    void takeAfterInitGivesNone();
};

void TestTvLoginCode::parse_data()
{
    QTest::addColumn<OptText>("input");
    QTest::addColumn<OptText>("expected");
    // Each row expects one of these two: the eight digits without separators, or none. Bad input
    // gives no partial result.
    const OptText none;
    const OptText code = QStringLiteral("12345678");

    QTest::newRow("none") << none << none;
    QTest::newRow("empty") << OptText(u""_qs) << none;
    QTest::newRow("blanks only") << OptText(u" \t\n "_qs) << none;
    QTest::newRow("bare") << OptText(u"12345678"_qs) << code;
    QTest::newRow("groups with a blank") << OptText(u"1234 5678"_qs) << code;
    QTest::newRow("groups with a hyphen") << OptText(u"1234-5678"_qs) << code;
    QTest::newRow("blanks around") << OptText(u"  12345678 \n"_qs) << code;
    // Blanks, tabs and hyphens are dropped wherever they stand, not just between the two groups;
    // what remains must be exactly eight digits.
    QTest::newRow("tab and hyphens everywhere") << OptText(u"1-2\t3-4 56-78"_qs) << code;
    QTest::newRow("7 digits") << OptText(u"1234567"_qs) << none;
    QTest::newRow("9 digits") << OptText(u"123456789"_qs) << none;
    QTest::newRow("a letter") << OptText(u"1234a678"_qs) << none;
    // Only ASCII 0 to 9 count. QChar::isDigit() would also accept these characters and those in
    // the next row, so it can't serve as the check here.
    QTest::newRow("full-width digits") << OptText(u"１２３４５６７８"_qs) << none;
    QTest::newRow("arabic-indic digits") << OptText(u"١٢٣٤٥٦٧٨"_qs) << none;

    QTest::newRow("link") << OptText(u"vevazev://tv-login?code=12345678"_qs) << code;
    QTest::newRow("link with a hyphen") << OptText(u"vevazev://tv-login?code=1234-5678"_qs) << code;
    // The query value is decoded first: %20 becomes a blank, which is then dropped like a typed
    // one.
    QTest::newRow("link with an encoded blank") << OptText(u"vevazev://tv-login?code=1234%205678"_qs) << code;
    QTest::newRow("link, other parameters first") << OptText(u"vevazev://tv-login?from=tv&code=12345678"_qs) << code;
    // Scheme and host are compared without regard to case.
    QTest::newRow("link, scheme in capitals") << OptText(u"VEVAZEV://tv-login?code=12345678"_qs) << code;
    QTest::newRow("link, host in capitals") << OptText(u"vevazev://TV-Login?code=12345678"_qs) << code;
    QTest::newRow("link with blanks around") << OptText(u"  vevazev://tv-login?code=12345678  "_qs) << code;
    QTest::newRow("link, other host") << OptText(u"vevazev://tv-logout?code=12345678"_qs) << none;
    // Eight digits under another parameter name are not picked up.
    QTest::newRow("link without code") << OptText(u"vevazev://tv-login?id=12345678"_qs) << none;
    QTest::newRow("link with a short code") << OptText(u"vevazev://tv-login?code=1234567"_qs) << none;
    // The third slash leaves the host empty and makes tv-login a path, which is not accepted in
    // its place.
    QTest::newRow("link with a path but no host") << OptText(u"vevazev:///tv-login?code=12345678"_qs) << none;

    // A second scheme is accepted under the same rules for host and code.
    QTest::newRow("help-text scheme") << OptText(u"velortv://tv-login?code=1234-5678"_qs) << code;
    QTest::newRow("help-text scheme, capitals") << OptText(u"VelorTV://tv-login?code=12345678"_qs) << code;
    QTest::newRow("help-text scheme, other host") << OptText(u"velortv://pair?code=12345678"_qs) << none;

    // Host and code would fit, but the scheme is not one of the two. Read as a typed code, the
    // text fails because of its letters.
    QTest::newRow("other scheme is no link") << OptText(u"https://tv-login?code=12345678"_qs) << none;
}

void TestTvLoginCode::parse()
{
    QFETCH(OptText, input);
    QFETCH(OptText, expected);
    QCOMPARE(parseTvLoginCode(input), expected);
}

void TestTvLoginCode::format_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("8 digits") << "12345678"
                              << "1234 5678";
    // The function goes by length alone: eight characters are split 4 + 4 whatever they are, and
    // any other length comes back unchanged.
    QTest::newRow("8 other characters") << "abcdefgh"
                                        << "abcd efgh";
    QTest::newRow("7 digits") << "1234567"
                              << "1234567";
    QTest::newRow("9 digits") << "123456789"
                              << "123456789";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTvLoginCode::format()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(formatTvLoginCode(code), expected);
}

void TestTvLoginCode::confirmTitle_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zh, empty") << "zh"
                               << ""
                               << "确认在电视上登录当前账号？";
    // The name is trimmed before it is compared, and "TV" says no more than the sentence already
    // does, so the title without a name is used. The same goes for the row after this.
    QTest::newRow("zh, TV padded") << "zh"
                                   << "  TV "
                                   << "确认在电视上登录当前账号？";
    QTest::newRow("zh, 电视") << "zh"
                              << "电视"
                              << "确认在电视上登录当前账号？";
    QTest::newRow("zh, named") << "zh"
                               << " 客厅电视 "
                               << "确认在电视（客厅电视）上登录当前账号？";
    // The comparison is case-sensitive, so "tv" is shown as a device's own name.
    QTest::newRow("zh, lower-case tv is a name") << "zh"
                                                 << "tv"
                                                 << "确认在电视（tv）上登录当前账号？";
    // Nothing is left after trimming, so the title has no empty brackets.
    QTest::newRow("en, blank") << "en"
                               << "   "
                               << "Sign in to the current account on TV?";
    QTest::newRow("en, named") << "en"
                               << "Mi Box"
                               << "Sign in to the current account on TV (Mi Box)?";
}

void TestTvLoginCode::confirmTitle()
{
    QFETCH(QString, language);
    QFETCH(QString, device);
    QFETCH(QString, expected);
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(language));
    const QString title = tvLoginConfirmTitle(device);
    // Resets the language before the compare: a failing QCOMPARE returns at once and would
    // otherwise leave this row's language set for the next.
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(title, expected);
}

void TestTvLoginCode::takeAfterInitGivesNone()
{
    tst::TempFolders folders;
    auto& service = TvLoginLinkService::instance();
    // Connected before init(), so a signal sent while it runs would be counted too.
    QSignalSpy changed(&service, &TvLoginLinkService::pendingChanged);
    tst::await(service.init());
    QCOMPARE(service.pending(), std::nullopt);
    // Taking when nothing is pending returns none and must not emit pendingChanged, since nothing
    // changed.
    QCOMPARE(service.take(), std::nullopt);
    QCOMPARE(service.pending(), std::nullopt);
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestTvLoginCode)
#include "tst_tv_login_code.moc"
