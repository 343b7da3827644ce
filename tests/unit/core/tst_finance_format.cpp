// The texts and readers behind the finance and promotion pages: times, addresses, the amount
// fields' rule and their exact yuan-to-fen reading, the countdown, which payment pages may be
// opened, payout addresses, percentages and invite links.
#include "core/formatters.h"
#include "core/money_input.h"
#include "panel/invite_link.h"
#include "support/time_zone_override.h"

#include <QTest>

#include <limits>

// Each test reads its rows from the slot of the same name ending in _data. The names and types
// given to QFETCH must match the columns added there, or the fetch fails at run time.
class TestFinanceFormat : public QObject {
    Q_OBJECT

private slots:
    void time_data();
    void time();
    void address_data();
    void address();
    void amountPrefix_data();
    void amountPrefix();
    void yuanToFen_data();
    void yuanToFen();
    void countdown_data();
    void countdown();
    void webAddress_data();
    void webAddress();
    void tronAddress_data();
    void tronAddress();
    void percent_data();
    void percent();
    void inviteLink_data();
    void inviteLink();
};

void TestFinanceFormat::time_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QByteArray("Asia/Shanghai") << 0LL << "—";
    QTest::newRow("negative") << QByteArray("Asia/Shanghai") << -1LL << "—";
    // One second after the epoch is already a real time, so only zero and below count as absent.
    // The hour shows that the local zone is applied.
    QTest::newRow("first second, UTC+8") << QByteArray("Asia/Shanghai") << 1LL << "1970-01-01 08:00";
    QTest::newRow("padded fields") << QByteArray("UTC") << 1741338300LL << "2025-03-07 09:05";
    QTest::newRow("24-hour clock") << QByteArray("UTC") << 1700000000LL << "2023-11-14 22:13";
    // This is 10000-01-01 00:00 UTC, the first second whose year needs five digits.
    QTest::newRow("past 9999") << QByteArray("UTC") << 253402300800LL << "—";
    // Turning this into milliseconds would overflow a qint64, so the range has to be checked
    // before any multiplication.
    QTest::newRow("huge value") << QByteArray("UTC") << std::numeric_limits<qint64>::max() << "—";
}

void TestFinanceFormat::time()
{
    QFETCH(QByteArray, tz);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // The zone must be set before fmtTime() runs, or the text would depend on the zone of the
    // machine.
    const tst::TimeZoneOverride zone(tz);
    QCOMPARE(fmtTime(seconds), text);
}

void TestFinanceFormat::address_data()
{
    // A separate flag tells a missing address from an empty one. The test turns false into
    // nullopt, and both cases must show the dash.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << false << ""
                            << "—";
    QTest::newRow("empty") << true << ""
                           << "—";
    QTest::newRow("12 characters") << true << "ABCDEFGHIJKL"
                                   << "ABCDEFGHIJKL";
    // Beyond 12 characters the first four and the last six stay around an ellipsis, so 13
    // characters become 11.
    QTest::newRow("13 characters") << true << "ABCDEFGHIJKLM"
                                   << "ABCD…HIJKLM";
    QTest::newRow("TRON address") << true << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"
                                  << "TQn9…KcbLSE";
}

void TestFinanceFormat::address()
{
    QFETCH(bool, present);
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(shortAddr(present ? std::optional<QString>(address) : std::nullopt), text);
}

void TestFinanceFormat::amountPrefix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The field keeps the longest leading part that fits the rule: up to seven digits, then a
    // point and up to two decimals. Here the third decimal is cut off, not rounded.
    QTest::newRow("three decimals") << "12.345"
                                    << "12.34";
    QTest::newRow("eight digits") << "12345678"
                                  << "1234567";
    QTest::newRow("letter after") << "12a"
                                  << "12";
    // Nothing is skipped to find a number: a bad first character leaves the field empty, even with
    // digits after it.
    QTest::newRow("letter in front") << "a12"
                                     << "";
    QTest::newRow("letter in the middle") << "1a2"
                                          << "1";
    QTest::newRow("second point") << "1.2.3"
                                  << "1.2";
    // The unfinished "12." must stay, or nobody could type the decimals that follow.
    QTest::newRow("trailing point") << "12."
                                    << "12.";
    QTest::newRow("leading point") << ".5"
                                   << ".5";
    QTest::newRow("minus") << "-5"
                           << "";
    QTest::newRow("blank") << " 5"
                           << "";
    // The first character is a digit to Unicode but not an ASCII one, so a general digit test
    // would wrongly keep it.
    QTest::newRow("full-width digit") << "１2"
                                      << "";
    QTest::newRow("largest") << "1234567.89"
                             << "1234567.89";
    QTest::newRow("pasted with a unit") << "50元"
                                        << "50";
}

void TestFinanceFormat::amountPrefix()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(finance::keepAmountPrefix(typed), kept);
}

void TestFinanceFormat::yuanToFen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen"); // -1: refused
    QTest::newRow("one fen") << "0.01" << 1LL;
    // As a double, 19.99 * 100 is slightly below 1999, and cutting it to an integer would lose a
    // fen. The same happens to 0.29 and 1.15, so the digits have to be read exactly.
    QTest::newRow("19.99 (no binary rounding)") << "19.99" << 1999LL;
    QTest::newRow("0.29 (no binary rounding)") << "0.29" << 29LL;
    QTest::newRow("1.15") << "1.15" << 115LL;
    // A single decimal counts tens of fen: 12 * 100 + 50 = 1250. Reading the 5 as five fen would
    // give 1205.
    QTest::newRow("one decimal") << "12.5" << 1250LL;
    QTest::newRow("whole") << "50" << 5000LL;
    QTest::newRow("trailing point") << "12." << 1200LL;
    QTest::newRow("leading point") << ".5" << 50LL;
    QTest::newRow("a million") << "1000000.00" << 100000000LL;
    QTest::newRow("largest field") << "9999999.99" << 999999999LL;
    QTest::newRow("blanks around") << " 10 " << 1000LL;
    // Zero is a valid reading, distinct from a refusal, so a caller that needs a positive amount
    // must check for that itself.
    QTest::newRow("zero") << "0" << 0LL;
    QTest::newRow("empty") << "" << -1LL;
    QTest::newRow("point alone") << "." << -1LL;
    // A third decimal is refused here, while keepAmountPrefix() cuts it off. Text that has not
    // passed through the field is therefore never shortened silently.
    QTest::newRow("three decimals") << "1.234" << -1LL;
    QTest::newRow("minus") << "-1" << -1LL;
    QTest::newRow("exponent") << "1e3" << -1LL;
    QTest::newRow("comma") << "1,5" << -1LL;
    QTest::newRow("two points") << "1.2.3" << -1LL;
    QTest::newRow("letters") << "abc" << -1LL;
}

void TestFinanceFormat::yuanToFen()
{
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    const std::optional<qint64> got = finance::yuanToFen(text);
    // No accepted text gives a negative amount, so -1 can mark refusal in the table. value_or()
    // keeps the message valid when the result is empty, as it should be here.
    if (fen < 0)
        QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
    else
        QCOMPARE(got, std::optional<qint64>(fen));
}

void TestFinanceFormat::countdown_data()
{
    QTest::addColumn<qint64>("left");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0LL << "00:00";
    QTest::newRow("seconds") << 59LL << "00:59";
    QTest::newRow("a minute") << 60LL << "01:00";
    QTest::newRow("ten minutes") << 600LL << "10:00";
    // 99 * 60 + 59 = 5999 is the most that two-digit minutes can show. Longer times stay at that
    // text, so 6000 does not become 100:00.
    QTest::newRow("last full minute shown") << 5999LL << "99:59";
    QTest::newRow("just over 99 minutes") << 6000LL << "99:59";
    QTest::newRow("two hours") << 7200LL << "99:59";
    QTest::newRow("negative") << -5LL << "00:55";
}

void TestFinanceFormat::countdown()
{
    QFETCH(qint64, left);
    QFETCH(QString, text);
    QCOMPARE(finance::countdownText(left), text);
}

void TestFinanceFormat::webAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://pay.example.com/deposit/D1" << true;
    QTest::newRow("http") << "http://pay.example.com/x?y=1" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://pay.example.com/" << true;
    // Opening such an address could start a local program, so only http and https are let through.
    // The protocol handler row below is refused for the same reason.
    QTest::newRow("file") << "file:///C:/Windows/system32/calc.exe" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // The scheme is right but the host is empty, so checking the scheme alone is not enough.
    QTest::newRow("no host") << "https:///path" << false;
    // Comparing only the first four letters with "http" would let this one pass.
    QTest::newRow("look-alike scheme") << "httpx://pay.example.com/" << false;
    QTest::newRow("protocol handler") << "ms-settings:network" << false;
    QTest::newRow("relative") << "/deposit/D1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFinanceFormat::webAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    QCOMPARE(finance::isWebAddress(url), opens);
}

void TestFinanceFormat::tronAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    // A valid address has 34 characters, begins with T and uses the base58 alphabet.
    QTest::newRow("valid") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE" << true;
    QTest::newRow("one short") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLS" << false;
    QTest::newRow("one long") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSEE" << false;
    QTest::newRow("not T") << "AQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE" << false;
    QTest::newRow("zero is no base58") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLS0" << false;
    QTest::newRow("O is no base58") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSO" << false;
    QTest::newRow("l is no base58") << "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSl" << false;
    QTest::newRow("blank inside") << "TQn9Y2khEsLJW1ChVWF SMeRDow5KcbLSE" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFinanceFormat::tronAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(finance::isTronAddress(address), valid);
}

void TestFinanceFormat::percent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("one decimal") << 7.5 << "7.5";
    QTest::newRow("4.5") << 4.5 << "4.5";
    // A figure that is not whole keeps its one decimal, also when it rounds to a whole one.
    QTest::newRow("rounds up, keeps its decimal") << 4.95 << "5.0";
    // Whether a figure is whole is judged before rounding. Judging the rounded value would print
    // "3" here and "5" in the row above.
    QTest::newRow("just above whole") << 3.0000001 << "3.0";
    QTest::newRow("two decimals") << 3.33 << "3.3";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestFinanceFormat::percent()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(finance::percentText(value), text);
}

void TestFinanceFormat::inviteLink_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "https://a.example"
                           << "Ab3dE1fG"
                           << "https://a.example/#/register?code=Ab3dE1fG";
    QTest::newRow("one slash dropped") << "https://a.example/"
                                       << "X"
                                       << "https://a.example/#/register?code=X";
    QTest::newRow("only one slash dropped") << "https://a.example//"
                                            << "X"
                                            << "https://a.example//#/register?code=X";
    // The blank becomes %20 and the plus %2B, because a bare plus in a query is often read back as
    // a blank.
    QTest::newRow("blank and plus encoded") << "https://a.example"
                                            << "a b+c"
                                            << "https://a.example/#/register?code=a%20b%2Bc";
    // These marks stay as they are, as in JavaScript's encodeURIComponent. Qt's percent encoding
    // would by default also encode !, *, ' and the parentheses.
    QTest::newRow("marks kept") << "https://a.example"
                                << "-_.!~*'()"
                                << "https://a.example/#/register?code=-_.!~*'()";
    // Left bare, & would end the value and # could be taken for another fragment mark, so the code
    // would arrive cut short.
    QTest::newRow("reserved encoded") << "https://a.example"
                                      << "a/b?c&d=#"
                                      << "https://a.example/#/register?code=a%2Fb%3Fc%26d%3D%23";
    // The character is encoded byte by byte from its UTF-8 form, E9 82 80.
    QTest::newRow("utf-8") << "https://a.example"
                           << "邀"
                           << "https://a.example/#/register?code=%E9%82%80";
    QTest::newRow("no base") << ""
                             << "X"
                             << "/#/register?code=X";
}

void TestFinanceFormat::inviteLink()
{
    QFETCH(QString, base);
    QFETCH(QString, code);
    QFETCH(QString, link);
    // The leading :: is needed: inside this class the plain name finds the test slot, which takes
    // no arguments and hides the free function.
    QCOMPARE(::inviteLink(base, code), link);
}

QTEST_GUILESS_MAIN(TestFinanceFormat)
#include "tst_finance_format.moc"
