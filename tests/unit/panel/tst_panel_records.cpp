/*
 * Checks how the panel's JSON records become typed values: plans, payment methods, user info,
 * account profiles and notices, with the name and address rules and the HTML-to-text conversion
 * beside them. Most tables feed JSON text through tst::parsedJson into a fromJson function and
 * compare the getters. The rows together fix one lenient reading: numbers may arrive as text,
 * money is rounded, oversized values saturate, and wrong kinds fall back to a default instead of
 * failing. The tests share no state, so they can run in any order.
 */
#include "core/build_settings.h"
#include "panel/account_profile.h"
#include "panel/notice.h"
#include "panel/payment_method.h"
#include "panel/plan.h"
#include "panel/user_info.h"
#include "support/test_helpers.h"

#include <QTest>

#include <limits>

namespace {
// -1 stands for a missing price in the tables below.
qint64 orMissing(std::optional<qint64> v)
{
    // Zero could not serve as the mark, because a price of 0 counts as present.
    return v.value_or(-1);
}

constexpr qint64 kGiB = 1073741824;
} // namespace

class TestPanelRecords : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void planFlavours();
    void planPriceByField();
    void paymentMethodAndUserInfo_data();
    void paymentMethodAndUserInfo();
    void accountProfile_data();
    void accountProfile();
    void placeholderAddress_data();
    void placeholderAddress();
    void username_data();
    void username();
    void email_data();
    void email();
    void notice();
    void noticeTags_data();
    void noticeTags();
    void noticeHtml_data();
    void noticeHtml();
};

void TestPanelRecords::plan_data()
{
    QTest::addColumn<QString>("json");
    // A cell must have exactly the type of its column, which is why the numbers for qint64 columns
    // are written with LL; a plain 0 would be an int and stop the run.
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("month");
    QTest::addColumn<qint64>("year");

    // An absent name becomes "Plan", while absent prices stay missing instead of turning into 0.
    // The next row shows that a value that is no object reads like an empty one.
    QTest::newRow("empty object") << "{}" << 0LL << "Plan" << 0LL << -1LL << -1LL;
    QTest::newRow("not an object") << "[1,2]" << 0LL << "Plan" << 0LL << -1LL << -1LL;
    // The panel sends gigabytes and the record holds bytes: 100 becomes 100 * 1073741824 =
    // 107374182400.
    QTest::newRow("gigabytes to bytes") << R"({"id":3,"name":"Pro","transfer_enable":100})" << 3LL << "Pro"
                                        << 100 * kGiB << -1LL << -1LL;
    // Numbers sent as text are accepted with blanks around them, so " 2 " gives 2147483648 bytes
    // and " 9900 " gives 9900.
    QTest::newRow("texts for numbers")
        << R"({"id":"7","transfer_enable":" 2 ","month_price":"1500","year_price":" 9900 "})" << 7LL << "Plan"
        << 2 * kGiB << 1500LL << 9900LL;
    QTest::newRow("empty and null prices are missing")
        << R"({"month_price":"","year_price":null})" << 0LL << "Plan" << 0LL << -1LL << -1LL;
    // Unreadable text must not become 0, since a price of 0 in the next row is a real price.
    QTest::newRow("unparsable price is missing") << R"({"month_price":"free"})" << 0LL << "Plan" << 0LL << -1LL << -1LL;
    QTest::newRow("zero price is present") << R"({"month_price":0})" << 0LL << "Plan" << 0LL << 0LL << -1LL;
    // Rounding, not truncation: 1998.9999999999998 would otherwise lose a whole fen and give 1998.
    // The text "1000.4" rounds down to 1000.
    QTest::newRow("real prices round to the fen")
        << R"({"month_price":1998.9999999999998,"year_price":"1000.4"})" << 0LL << "Plan" << 0LL << 1999LL << 1000LL;
    // The product is about 1.07e23, far above the largest qint64 of about 9.2e18. It has to stop
    // at the limit, because a wrapped product could come out small or negative.
    QTest::newRow("huge traffic saturates") << R"({"transfer_enable":99999999999999})" << 0LL << "Plan"
                                            << std::numeric_limits<qint64>::max() << -1LL << -1LL;
    QTest::newRow("negative huge traffic saturates") << R"({"transfer_enable":-99999999999999})" << 0LL << "Plan"
                                                     << std::numeric_limits<qint64>::min() << -1LL << -1LL;
    QTest::newRow("numeric name becomes text") << R"({"name":12})" << 0LL << "12" << 0LL << -1LL << -1LL;
    // The default name is for an absent key; a name that is present but empty is kept.
    QTest::newRow("empty name stays empty") << R"({"name":""})" << 0LL << "" << 0LL << -1LL << -1LL;
}

void TestPanelRecords::plan()
{
    QFETCH(QString, json);
    QFETCH(qint64, id);
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(qint64, month);
    QFETCH(qint64, year);

    const Plan p = Plan::fromJson(tst::parsedJson(json));
    QCOMPARE(p.id(), id);
    QCOMPARE(p.name(), name);
    QCOMPARE(p.transferEnableBytes(), bytes);
    QCOMPARE(orMissing(p.month_price()), month);
    QCOMPARE(orMissing(p.year_price()), year);
}

void TestPanelRecords::planFlavours()
{
    // The same plan as the two panel flavours send it: integer fen with 0/1 flags, and real fen
    // with booleans, tags and a capacity text.
    const Plan v2 = Plan::fromJson(tst::parsedJson(QStringLiteral(
        R"({"id":1,"group_id":1,"transfer_enable":200,"name":"标准","speed_limit":null,"show":1,"sort":1,"renew":1,
            "content":"<p>说明</p>","month_price":1999,"quarter_price":null,"half_year_price":null,"year_price":19900,
            "two_year_price":null,"three_year_price":null,"onetime_price":null,"reset_price":500,
            "reset_traffic_method":null,"capacity_limit":null,"created_at":1700000000,"updated_at":1700000000})")));
    const Plan xb = Plan::fromJson(tst::parsedJson(QStringLiteral(
        R"({"id":1,"group_id":1,"name":"标准","tags":["热销"],"content":"<p>说明</p>","month_price":1999.0,
            "quarter_price":null,"half_year_price":null,"year_price":19899.999999999996,"two_year_price":null,
            "three_year_price":null,"onetime_price":null,"reset_price":500.0,"capacity_limit":"Sold out",
            "transfer_enable":200,"speed_limit":null,"device_limit":null,"show":true,"sell":true,"renew":true,
            "reset_traffic_method":null,"sort":1,"created_at":1700000000,"updated_at":1700000000})")));
    // Both plans go through the same expectations, so booleans in place of 0/1, extra keys and the
    // text in "capacity_limit" must make no difference. The year price arrives as 19900 in one and
    // 19899.999999999996 in the other, and both must give 19900.
    for (const Plan* p : {&v2, &xb}) {
        QCOMPARE(p->id(), 1);
        QCOMPARE(p->name(), QStringLiteral("标准"));
        QCOMPARE(p->transferEnableBytes(), 200 * kGiB);
        QCOMPARE(p->content(), std::optional<QString>(QStringLiteral("<p>说明</p>")));
        QCOMPARE(orMissing(p->month_price()), 1999);
        QCOMPARE(orMissing(p->quarter_price()), -1);
        QCOMPARE(orMissing(p->year_price()), 19900);
        QCOMPARE(orMissing(p->onetime_price()), -1);
        QCOMPARE(orMissing(p->reset_price()), 500);
    }
}

void TestPanelRecords::planPriceByField()
{
    const Plan p = Plan::fromJson(tst::parsedJson(R"({"half_year_price":600,"onetime_price":"800"})"));
    // The size is fixed as well as both ends, so adding or removing a price field means changing
    // this test too.
    QCOMPARE(Plan::priceFields().size(), 8);
    QCOMPARE(Plan::priceFields().first(), QStringLiteral("month_price"));
    QCOMPARE(Plan::priceFields().last(), QStringLiteral("reset_price"));
    QCOMPARE(orMissing(p.price(u"half_year_price")), 600);
    QCOMPARE(orMissing(p.price(u"onetime_price")), 800);
    QCOMPARE(orMissing(p.price(u"month_price")), -1);
    // A field name outside the list gives a missing price, the same answer as a known field
    // without a value.
    QCOMPARE(orMissing(p.price(u"weekly")), -1);
    QStringList offered;
    for (const QString& field : Plan::priceFields())
        if (p.price(field))
            offered << field;
    // The order comes from priceFields() and not from the JSON, so a caller that walks the list
    // gets the prices in a steady order.
    QCOMPARE(offered, QStringList({"half_year_price", "onetime_price"}));
}

void TestPanelRecords::paymentMethodAndUserInfo_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("methodId");
    QTest::addColumn<QString>("methodName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<qint64>("balance");

    QTest::newRow("empty") << "{}" << 0LL << ""
                           << "" << 0LL;
    QTest::newRow("typed") << R"({"id":2,"name":"支付宝","email":"a@b.cn","balance":1234})" << 2LL << "支付宝"
                           << "a@b.cn" << 1234LL;
    // A balance is money: a real rounds to the fen.
    QTest::newRow("texts and reals") << R"({"id":"3","name":5,"email":" x@y.z ","balance":"99.9"})" << 3LL << "5"
                                     << " x@y.z " << 100LL;
    // A list, an object, a null or a word where something else belongs gives 0 or an empty text,
    // and the other fields are still read.
    QTest::newRow("wrong kinds") << R"({"id":[1],"name":{},"email":null,"balance":"abc"})" << 0LL << ""
                                 << "" << 0LL;
}

void TestPanelRecords::paymentMethodAndUserInfo()
{
    QFETCH(QString, json);
    QFETCH(qint64, methodId);
    QFETCH(QString, methodName);
    QFETCH(QString, email);
    QFETCH(qint64, balance);

    // One object feeds both records. They share no key here: the method reads "id" and "name", the
    // user info "email" and "balance".
    const Json map = tst::parsedJson(json);
    const PaymentMethod method = PaymentMethod::fromJson(map);
    QCOMPARE(method.id(), methodId);
    QCOMPARE(method.name(), methodName);
    const UserInfo info = UserInfo::fromJson(map);
    QCOMPARE(info.email(), email);
    QCOMPARE(info.balance(), balance);
}

void TestPanelRecords::accountProfile_data()
{
    // The domain is put in capitals so that the row using it also shows that case is ignored.
    const QString placeholder = QStringLiteral("tg_42@") + buildsettings::telegramPlaceholderEmailDomain.toUpper();

    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<bool>("telegramBound");

    // The defaults differ: without any information an account counts as having a password, but not
    // as bound to Telegram.
    QTest::newRow("empty answer") << "{}"
                                  << ""
                                  << ""
                                  << "" << true << false;
    // The fields are read from inside "data" when that is an object. The placeholder address is
    // hidden as an empty email, and the numeric account id becomes text.
    QTest::newRow("placeholder address in data, digit-text telegram id")
        << QStringLiteral(R"({"data":{"account_id":1001,"email":"%1","telegram_id":"42"}})").arg(placeholder) << "1001"
        << ""
        << "" << true << true;
    // Here "data" is a text, so the fields beside it are read instead.
    QTest::newRow("answer itself when data is no object")
        << R"({"data":"x","account_id":"A7","username":"bob_1","email":"b@c.de"})"
        << "A7"
        << "bob_1"
        << "b@c.de" << true << false;
    // The flag hides even an address that looks real. Both the text "1" and the number 1 set it.
    QTest::newRow("placeholder flag") << R"({"email":"real@mail.com","is_placeholder_email":"1"})"
                                      << ""
                                      << ""
                                      << "" << true << false;
    QTest::newRow("placeholder flag as number") << R"({"email":"real@mail.com","is_placeholder_email":1})"
                                                << ""
                                                << ""
                                                << "" << true << false;
    // An unrecognised flag word counts as not set, so the address stays visible.
    QTest::newRow("flag yes is not recognised") << R"({"email":"real@mail.com","is_placeholder_email":"yes"})"
                                                << ""
                                                << ""
                                                << "real@mail.com" << true << false;
    // The text "0", false and a blank text all mean no password. An unknown word such as "no",
    // further down, is not read as false and leaves the default of true.
    QTest::newRow("has_password text 0") << R"({"has_password":"0"})"
                                         << ""
                                         << ""
                                         << "" << false << false;
    QTest::newRow("has_password false") << R"({"has_password":false})"
                                        << ""
                                        << ""
                                        << "" << false << false;
    QTest::newRow("has_password empty text") << R"({"has_password":" "})"
                                             << ""
                                             << ""
                                             << "" << false << false;
    QTest::newRow("has_password other word keeps default") << R"({"has_password":"no"})"
                                                           << ""
                                                           << ""
                                                           << "" << true << false;
    // The bound flag comes first, but only when its value is recognised. "yes" is not, so the
    // positive id decides and the account counts as bound.
    QTest::newRow("telegram_bound yes falls back to id") << R"({"telegram_bound":"yes","telegram_id":5})"
                                                         << ""
                                                         << ""
                                                         << "" << true << true;
    QTest::newRow("telegram_bound yes without id") << R"({"telegram_bound":"yes"})"
                                                   << ""
                                                   << ""
                                                   << "" << true << false;
    // A recognised 0 settles the question, even though an id of 5 alone would mean bound.
    QTest::newRow("telegram_bound wins over id") << R"({"telegram_bound":0,"telegram_id":5})"
                                                 << ""
                                                 << ""
                                                 << "" << true << false;
    // Without the flag, an id must be a number above zero: 0, "abc" and "-3" do not count, while
    // 7.9 does.
    QTest::newRow("telegram id zero") << R"({"telegram_id":0})"
                                      << ""
                                      << ""
                                      << "" << true << false;
    QTest::newRow("telegram id real") << R"({"telegram_id":7.9})"
                                      << ""
                                      << ""
                                      << "" << true << true;
    QTest::newRow("telegram id word") << R"({"telegram_id":"abc"})"
                                      << ""
                                      << ""
                                      << "" << true << false;
    QTest::newRow("telegram id negative") << R"({"telegram_id":"-3"})"
                                          << ""
                                          << ""
                                          << "" << true << false;
    QTest::newRow("null values are empty") << R"({"account_id":null,"username":null,"email":null})"
                                           << ""
                                           << ""
                                           << "" << true << false;
    // The domain here is merely the tail of a longer one. Comparing the end of the address without
    // the "@" would take it for a placeholder and hide a real email.
    QTest::newRow("address on a longer domain is real")
        << QStringLiteral(R"({"email":"a@x%1"})").arg(buildsettings::telegramPlaceholderEmailDomain) << ""
        << "" << QStringLiteral("a@x") + buildsettings::telegramPlaceholderEmailDomain << true << false;
}

void TestPanelRecords::accountProfile()
{
    QFETCH(QString, json);
    QFETCH(QString, accountId);
    QFETCH(QString, username);
    QFETCH(QString, email);
    QFETCH(bool, hasPassword);
    QFETCH(bool, telegramBound);

    const AccountProfile p = AccountProfile::fromJson(tst::parsedJson(json));
    QCOMPARE(p.accountId(), accountId);
    QCOMPARE(p.username(), username);
    QCOMPARE(p.email(), email);
    QCOMPARE(p.hasPassword(), hasPassword);
    QCOMPARE(p.telegramBound(), telegramBound);
}

void TestPanelRecords::placeholderAddress_data()
{
    const QString domain = buildsettings::telegramPlaceholderEmailDomain;
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("exact") << "123@" + domain << true;
    QTest::newRow("any case") << "123@" + domain.toUpper() << true;
    // The part after the "@" has to be the whole domain, so a subdomain does not match, and
    // neither does the bare domain in the next row.
    QTest::newRow("subdomain") << "123@sub." + domain << false;
    QTest::newRow("domain without at") << domain << false;
    QTest::newRow("real") << QStringLiteral("me@example.com") << false;
}

void TestPanelRecords::placeholderAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, placeholder);
    QCOMPARE(AccountProfile::isPlaceholderAddress(address), placeholder);
}

void TestPanelRecords::username_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // Outer blanks are not counted or refused: four characters remain after trimming. The rows
    // together ask for 3 to 24 ASCII letters, digits or underscores with at least one letter.
    QTest::newRow("four mixed with blanks") << "  a_1b  " << true;
    QTest::newRow("three letters") << "abc" << true;
    // The upper limit exactly: 23 digits and one letter make 24, and that single letter at the end
    // satisfies the letter rule.
    QTest::newRow("24 characters") << QString(23, u'1') + u'x' << true;
    QTest::newRow("letter last") << "123z" << true;
    QTest::newRow("digits only") << "12345" << false;
    // Length and characters are fine here; it fails because an underscore does not count as a
    // letter.
    QTest::newRow("underscores and digits") << "_1_2" << false;
    QTest::newRow("two letters") << "ab" << false;
    QTest::newRow("25 characters") << QString(25, u'a') << false;
    QTest::newRow("inner blank") << "ab cd" << false;
    QTest::newRow("hyphen") << "ab-cd" << false;
    // Four characters long and made of letters, but the last is outside ASCII, which a
    // Unicode-aware letter class would let through.
    QTest::newRow("non-ASCII letter") << u8"abcé" << false;
    // The first line alone would be a valid name, so the check has to cover the whole text and not
    // stop at the line break.
    QTest::newRow("trailing line break inside") << "abcd\nx" << false;
    QTest::newRow("capitals") << "ABCD" << true;
    QTest::newRow("empty") << "" << false;
}

void TestPanelRecords::username()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(AccountProfile::isValidUsername(name), valid);
}

void TestPanelRecords::email_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "a@b.cn" << true;
    QTest::newRow("subdomains") << "first.last@mail.example.com" << true;
    // The domain needs a dot, so a bare host name is refused.
    QTest::newRow("no dot in domain") << "a@localhost" << false;
    QTest::newRow("two ats") << "a@b@c.de" << false;
    QTest::newRow("blank") << "a b@c.de" << false;
    // U+3000 is the wide blank of East Asian input methods; a check for the ASCII blank alone
    // would miss it.
    QTest::newRow("full-width blank") << u8"a\u3000b@c.de" << false;
    // Unlike a username, an address is not trimmed first. A pattern ending in a plain "$" would
    // accept this, since that also matches just before a final line break.
    QTest::newRow("trailing line break") << "a@b.cn\n" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPanelRecords::email()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(AccountProfile::isValidEmail(address), valid);
}

void TestPanelRecords::notice()
{
    const Notice n = Notice::fromJson(tst::parsedJson(QStringLiteral(
        R"({"id":"9","title":"维护","content":"<p>今晚</p>","show":1,"img_url":null,"tags":null,
            "created_at":1741132800,"updated_at":1741132800})")));
    QCOMPARE(n.id(), 9);
    QCOMPARE(n.title(), QStringLiteral("维护"));
    QCOMPARE(n.content(), QStringLiteral("<p>今晚</p>"));
    QCOMPARE(n.img_url(), std::nullopt);
    // The panel sends seconds and Qt counts milliseconds, so 1741132800 becomes 1741132800000. The
    // next check wants the same moment expressed in local time.
    QCOMPARE(n.createdAt().toMSecsSinceEpoch(), 1741132800000LL);
    QCOMPARE(n.createdAt().timeSpec(), Qt::LocalTime);
    QVERIFY(n.tags().isEmpty());
    QVERIFY(!n.isPopup());

    const Notice empty = Notice::fromJson(Json::object());
    QCOMPARE(empty.id(), 0);
    // A missing time gives the start of the epoch, not an invalid QDateTime.
    QCOMPARE(empty.createdAt().toMSecsSinceEpoch(), 0);
    QVERIFY(empty.title().isEmpty() && empty.content().isEmpty());

    // 1e30 is beyond qint64 even before it is multiplied by 1000, so both the conversion and the
    // step to milliseconds need a limit.
    const Notice withImage = Notice::fromJson(tst::parsedJson(R"({"img_url":"https://x/y.png","created_at":1e30})"));
    QCOMPARE(withImage.img_url(), std::optional<QString>(QStringLiteral("https://x/y.png")));
    QVERIFY(withImage.createdAt().toMSecsSinceEpoch() > 0); // saturated, never wrapped round
}

void TestPanelRecords::noticeTags_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("popup");

    QTest::newRow("missing") << "{}" << QStringList() << false;
    // A text is split at ASCII and full-width commas, then trimmed. This one gives four pieces, of
    // which the empty third is dropped.
    QTest::newRow("text with both commas and an empty piece")
        << R"({"tags":" 公告 ,弹窗，，更新 "})" << QStringList {"公告", "弹窗", "更新"} << true;
    // List entries keep their blanks, an empty entry stays, and other kinds become text, with null
    // turning into "null". isPopup() still finds the padded tag, so it trims when it compares.
    QTest::newRow("list kept as it is") << R"({"tags":[" 弹窗 ","",null,3,true]})"
                                        << QStringList {" 弹窗 ", "", "null", "3", "true"} << true;
    // The popup mark is compared without regard to case or outer blanks, while tags() returns the
    // entry as it was sent.
    QTest::newRow("popup in capitals with blanks") << R"({"tags":["  POPUP "]})" << QStringList {"  POPUP "} << true;
    // A tag must match as a whole; one that merely begins with the popup word does not open a
    // popup.
    QTest::newRow("popup inside a word") << R"({"tags":"popups,弹窗口"})" << QStringList {"popups", "弹窗口"} << false;
    QTest::newRow("number") << R"({"tags":5})" << QStringList() << false;
    QTest::newRow("object") << R"({"tags":{"a":"弹窗"}})" << QStringList() << false;
    // Two pieces, both blank, so nothing is left.
    QTest::newRow("blank text") << R"({"tags":" , "})" << QStringList() << false;
}

void TestPanelRecords::noticeTags()
{
    QFETCH(QString, json);
    QFETCH(QStringList, tags);
    QFETCH(bool, popup);
    const Notice n = Notice::fromJson(tst::parsedJson(json));
    QCOMPARE(n.tags(), tags);
    QCOMPARE(n.isPopup(), popup);
}

void TestPanelRecords::noticeHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // Three closing paragraphs and a break put four line breaks in a row, which come down to two:
    // one empty line at most between texts.
    QTest::newRow("paragraphs, break and hex entity") << "<p>A &amp; B</p><p></p><p></p><br>&#x4E2D;"
                                                      << "A & B\n\n中";
    // A comment goes with everything inside it, including tags and line breaks. Removing just the
    // tags would leave its "x" in the text.
    QTest::newRow("comment removed") << "a<!-- <p>x</p>\n -->b"
                                     << "ab";
    // Breaks are recognised in either case, with or without the slash, and with blanks inside the
    // brackets.
    QTest::newRow("break forms") << "a<BR>b<br/>c< br / >d"
                                 << "a\nb\nc\nd";
    // The closing tag makes the line break, and the opening one adds nothing, so neighbouring
    // blocks are one line apart.
    QTest::newRow("block ends") << "<div>a</DIV><li>b</li><h3>c</h3 ><tr>d</tr>e"
                                << "a\nb\nc\nd\ne";
    QTest::newRow("other tags dropped") << "<span style=\"x\">a</span><img src=y>b"
                                        << "ab";
    // Entities are decoded after tags are dropped. The other way round, "&lt;b&gt;" would become a
    // tag and vanish from the text.
    QTest::newRow("named entities") << "&lt;b&gt; &quot;q&quot; &#39;s&apos;&nbsp;x"
                                    << "<b> \"q\" 's' x";
    // "&amp;" is decoded first, which leaves "&lt;", and that then becomes "<". Decoding it last
    // would stop at "&lt;", so the order of replacements matters.
    QTest::newRow("amp before lt") << "&amp;lt;"
                                   << "<";
    QTest::newRow("decimal entity") << "&#20013;&#65;"
                                    << "中A";
    // One code point above U+FFFF takes two UTF-16 units, so it cannot be made from a single
    // QChar.
    QTest::newRow("astral entity") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("zero entity unchanged") << "&#0;"
                                           << "&#0;";
    // 1114112 is 0x110000, one past the last Unicode code point. Numbers that name no usable
    // character stay as written, so the reader still sees the source text.
    QTest::newRow("out of range unchanged") << "&#1114112;"
                                            << "&#1114112;";
    // Too long for a 64-bit integer, so the conversion from digits has to report failure instead
    // of wrapping to some other character.
    QTest::newRow("huge digits unchanged") << "&#99999999999999999999999999;"
                                           << "&#99999999999999999999999999;";
    // D800 is half of a surrogate pair and no character by itself; decoding it would put malformed
    // UTF-16 into the result.
    QTest::newRow("lone surrogate unchanged") << "&#xD800;"
                                              << "&#xD800;";
    QTest::newRow("capital X is no hex") << "&#X41;"
                                         << "&#X41;";
    // The carriage return goes, and so do the blank and the tab before the line break.
    QTest::newRow("carriage returns and trailing blanks") << "a \t\r\nb"
                                                          << "a\nb";
    // Trimming covers the whole result, including the line break that the closing paragraph leaves
    // at the end.
    QTest::newRow("trimmed") << "  <p> a </p>  "
                             << "a";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPanelRecords::noticeHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(noticeHtmlToText(html), text);
}

// Runs on a QCoreApplication, as these tests need no display. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPanelRecords)
#include "tst_panel_records.moc"
