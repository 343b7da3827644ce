/*
 * Checks the translation of fixed texts, the filling of their placeholders and the text forms of
 * the values that go in. The functions under test take the language from the controller, so a test
 * switches it through useLanguage first. The fill rows show the order of work: the source text is
 * translated and its product name extended, and only then are the values put in, one after another
 * in list order. A value is therefore neither translated nor extended, but a later value can still
 * fill a placeholder that an earlier one brought in.
 */
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "support/test_helpers.h"

#include <QTest>

#include <limits>

using Values = QList<std::pair<QString, QString>>;
// Needed to use the type in a test column. The alias keeps the comma of the pair out of the macro
// argument, and the list keeps the order of the pairs, which some rows depend on.
Q_DECLARE_METATYPE(Values)

class TestTr : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void translate_data();
    void translate();
    void fill_data();
    void fill();
    void initializerListFillsInOrder();
    void valueForms_data();
    void valueForms();

private:
    void useLanguage(const QString& code);
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestTr::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    // The system language must not decide a row: every row chooses one.
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::French, QLocale::France);
}

void TestTr::cleanup()
{
    // Reset while folders_ is alive, as the next line reaches it through current().
    tst::await(LocaleController::setCode(QString()));
    tst::TempFolders::current().systemLocale() = std::nullopt;
    folders_.reset();
}

void TestTr::useLanguage(const QString& code)
{
    tst::await(LocaleController::setCode(code));
    // The controller gives an empty code for a language it does not support, so a wrong language
    // column is reported here and not as a puzzling text difference.
    QCOMPARE(LocaleController::code(), code);
}

void TestTr::translate_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zh product name") << "zh"
                                     << "曜禾云加速"
                                     << "曜禾云加速 · 溪棠专版";
    // The key in the table is the short name. The suffix is added to the translated text, so the
    // lookup must see the source before any name is extended.
    QTest::newRow("en product name") << "en"
                                     << "曜禾云加速"
                                     << "Quorvi Cloud · Lumeno Edition";
    QTest::newRow("zh name inside a text") << "zh"
                                           << "关于 曜禾云加速"
                                           << "关于 曜禾云加速 · 溪棠专版";
    QTest::newRow("en name inside a text") << "en"
                                           << "关于 曜禾云加速"
                                           << "About Quorvi Cloud · Lumeno Edition";
    // The name is extended wherever it stands in the text, not just at its first place.
    QTest::newRow("zh every occurrence") << "zh"
                                         << "曜禾云加速和曜禾云加速"
                                         << "曜禾云加速 · 溪棠专版和曜禾云加速 · 溪棠专版";
    QTest::newRow("en plain row") << "en"
                                  << "保存"
                                  << "Save";
    QTest::newRow("zh plain row stays") << "zh"
                                        << "保存"
                                        << "保存";
    // The trailing blank makes this a different text with no row of its own, and a text without a
    // row comes back unchanged. Nothing is trimmed before the lookup.
    QTest::newRow("en match is exact") << "en"
                                       << "保存 "
                                       << "保存 ";
    // The full-width bracket has its spacing built in. The English text needs a real blank, which
    // must survive the lookup.
    QTest::newRow("en leading blank kept") << "en"
                                           << "（佣金）"
                                           << " (Commission)";
    QTest::newRow("en suffix row") << "en"
                                   << " · 上次更新失败，使用本地规则"
                                   << " · Last update failed, using local rules";
    // One ellipsis character here, three dots in the next row: two keys with two values, and
    // neither may stand in for the other.
    QTest::newRow("en near twin: ellipsis") << "en"
                                            << "连接中…"
                                            << "Connecting…";
    QTest::newRow("en near twin: dots") << "en"
                                        << "连接中..."
                                        << "Connecting...";
    // The line break is part of the key and of the value, so both sides must hold it in the same
    // form.
    QTest::newRow("en line break kept")
        << "en"
        << "暂无推广记录\n下级购买套餐后，佣金在确认期结束后显示在这里"
        << "No referral records yet\nWhen a referred user buys a plan, the commission shows here after the "
           "confirmation period";
    // In English only the English name is extended. A text without a row keeps its Chinese name,
    // and that name gets no suffix.
    QTest::newRow("en missing key keeps Chinese name without suffix") << "en"
                                                                      << "曜禾云加速 不在表里"
                                                                      << "曜禾云加速 不在表里";
    // The suffix does not depend on a hit in the table: the English name is extended in whatever
    // text the lookup gives back.
    QTest::newRow("en missing key with English name gets suffix") << "en"
                                                                  << "Quorvi Cloud 不在表里"
                                                                  << "Quorvi Cloud · Lumeno Edition 不在表里";
    // There is no check for a suffix that is already there. A result of tr must therefore not be
    // passed through tr again, or the suffix doubles.
    QTest::newRow("zh full name is extended again") << "zh"
                                                    << "曜禾云加速 · 溪棠专版"
                                                    << "曜禾云加速 · 溪棠专版 · 溪棠专版";
    QTest::newRow("en empty text") << "en"
                                   << ""
                                   << "";
}

void TestTr::translate()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    // Switched before the call, because tr takes no language argument.
    useLanguage(language);
    QCOMPARE(l10n::tr(source), expected);
}

void TestTr::fill_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("expected");

    // The placeholder passes through the translation untouched and is filled afterwards.
    QTest::newRow("en version") << "en"
                                << "曜禾云加速 v{v}" << Values {{"v", "2.1.0"}}
                                << "Quorvi Cloud · Lumeno Edition v2.1.0";
    QTest::newRow("zh version") << "zh"
                                << "曜禾云加速 v{v}" << Values {{"v", "2.1.0"}} << "曜禾云加速 · 溪棠专版 v2.1.0";
    QTest::newRow("en line") << "en"
                             << "第 {n} 行：{msg}" << Values {{"n", "3"}, {"msg", "x"}} << "Line 3: x";
    QTest::newRow("zh line") << "zh"
                             << "第 {n} 行：{msg}" << Values {{"n", "3"}, {"msg", "x"}} << "第 3 行：x";
    // Placeholders are found by name, not by position: {n} stands near the end in Chinese and at
    // the start in English.
    QTest::newRow("en placeholders move")
        << "en"
        << "从另一个名单移过来 {n} 条" << Values {{"n", "5"}} << "5 moved from the other list";
    // Only the value 1 takes the singular. The rows below cover 0, 11, 12 and 21, which all take
    // the plural, so neither the last digit nor being below 2 decides.
    QTest::newRow("en one of a count") << "en"
                                       << "已复制 {n} 条到剪贴板" << Values {{"n", "1"}}
                                       << "1 item copied to clipboard";
    QTest::newRow("en many of a count") << "en"
                                        << "已复制 {n} 条到剪贴板" << Values {{"n", "12"}}
                                        << "12 items copied to clipboard";
    QTest::newRow("en none of a count") << "en"
                                        << "格式错误 {n} 条：{e}" << Values {{"n", "0"}, {"e", "x"}}
                                        << "0 format errors: x";
    QTest::newRow("en eleven is many") << "en"
                                       << "流量将在 {d} 天后重置" << Values {{"d", "11"}}
                                       << "Traffic resets in 11 days";
    // The whole choice is a key of its own. It gives only the word and leaves out the number,
    // which the caller shows elsewhere.
    QTest::newRow("en one person") << "en"
                                   << "{n|人|人}" << Values {{"n", "1"}} << "person";
    QTest::newRow("en no people") << "en"
                                  << "{n|人|人}" << Values {{"n", "0"}} << "people";
    QTest::newRow("en many people") << "en"
                                    << "{n|人|人}" << Values {{"n", "21"}} << "people";
    // Both Chinese forms are the same, so the result is 人 whichever one is picked.
    QTest::newRow("zh person is 人") << "zh"
                                     << "{n|人|人}" << Values {{"n", "1"}} << "人";
    QTest::newRow("zh count has no forms") << "zh"
                                           << "已复制 {n} 条到剪贴板" << Values {{"n", "1"}} << "已复制 1 条到剪贴板";
    QTest::newRow("en null value") << "en"
                                   << "配对码 {c}" << Values {{"c", l10n::valueText(nullptr)}} << "Pairing code null";
    // A name without a value is left in its braces, so the text stays readable and the gap can be
    // seen.
    QTest::newRow("en placeholder without a value stays")
        << "en"
        << "找到 {a} 条 / 共 {b} 条" << Values {{"a", "2"}} << "Found 2 of {b}";
    QTest::newRow("en every occurrence filled") << "en"
                                                << "{n}{n}" << Values {{"n", "7"}} << "77";
    // The value holds the product name and a translatable word, and both come out as they went in.
    // Text typed by a user must not change on its way through.
    QTest::newRow("value neither translated nor branded")
        << "en"
        << "曜禾云加速 - {s}" << Values {{"s", "曜禾云加速 保存"}} << "Quorvi Cloud · Lumeno Edition - 曜禾云加速 保存";
    QTest::newRow("zh value not branded")
        << "zh"
        << "曜禾云加速 {u}" << Values {{"u", "曜禾云加速"}} << "曜禾云加速 · 溪棠专版 曜禾云加速";
    // The list is worked off in order: {msg} becomes {n} first, and the pass for n then fills both
    // places with 3.
    QTest::newRow("a later name fills an earlier value")
        << "en"
        << "第 {n} 行：{msg}" << Values {{"msg", "{n}"}, {"n", "3"}} << "Line 3: 3";
    // The same pairs the other way round. The pass for n is over when {msg} brings in a new {n},
    // so that one stays.
    QTest::newRow("an earlier name does not fill a later value")
        << "en"
        << "第 {n} 行：{msg}" << Values {{"n", "3"}, {"msg", "{n}"}} << "Line 3: {n}";
    // Chinese needs no row: the source text itself is the template.
    QTest::newRow("zh missing key filled") << "zh"
                                           << "共 {n} 个" << Values {{"n", "4"}} << "共 4 个";
    // The adjacent literals form one text. The key must match as a whole, line break included.
    QTest::newRow("en multi-line row")
        << "en"
        << "欢迎使用 "
           "曜禾云加速。通过下载、安装或使用本应用，即表示您同意遵守以下服务条款。\n如果您不同意这些条款，请立即停止使"
           "用本服务。"
        << Values {}
        << "Welcome to Quorvi Cloud · Lumeno Edition. By downloading, installing or using this app, you agree to "
           "comply with the following terms of service.\nIf you do not agree with these terms, please stop using "
           "the service immediately.";
}

void TestTr::fill()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(Values, values);
    QFETCH(QString, expected);
    useLanguage(language);
    // Compares the finished text, so translation, name suffix, plural choice and values are
    // checked together.
    QCOMPARE(l10n::trf(source, values), expected);
}

void TestTr::initializerListFillsInOrder()
{
    useLanguage(QStringLiteral("en"));
    // The pairs stand in the opposite order to the text. Each still lands at its own name, so 10
    // comes first.
    QCOMPARE(l10n::trf(u"单笔充值 {a} – {b} 元", {{"b", "500"}, {"a", "10"}}),
        QStringLiteral("Per transaction 10 – 500 CNY"));
    // The name is replaced first and brings in a second {code}. The pass for code then fills both,
    // which gives 404 twice.
    QCOMPARE(l10n::trf(u"{name} 下载失败（HTTP {code}）", {{"name", "{code}"}, {"code", l10n::valueText(404)}}),
        QStringLiteral("404 download failed (HTTP 404)"));
}

void TestTr::valueForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int") << l10n::valueText(42) << "42";
    QTest::newRow("negative") << l10n::valueText(-3) << "-3";
    // A detour through a double would lose the last digits of this value.
    QTest::newRow("int64 max") << l10n::valueText(std::numeric_limits<qint64>::max()) << "9223372036854775807";
    // A whole real keeps its .0 and so differs from the integer 2.
    QTest::newRow("whole real") << l10n::valueText(2.0) << "2.0";
    QTest::newRow("real") << l10n::valueText(0.1) << "0.1";
    QTest::newRow("negative real") << l10n::valueText(-12.5) << "-12.5";
    QTest::newRow("big real") << l10n::valueText(1e21) << "1e+21";
    // The exponent is written without a leading zero: 1e-7, not 1e-07.
    QTest::newRow("tiny real") << l10n::valueText(1e-7) << "1e-7";
    QTest::newRow("null") << l10n::valueText(nullptr) << "null";
    // An empty optional reads the same as a null pointer, while a filled one reads as its content.
    QTest::newRow("no optional") << l10n::valueText(std::optional<int>()) << "null";
    QTest::newRow("optional") << l10n::valueText(std::optional<int>(5)) << "5";
    QTest::newRow("text") << l10n::valueText(QStringLiteral("x")) << "x";
}

void TestTr::valueForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The conversions already ran while the rows were built, so only the results are left to
    // compare.
    QCOMPARE(text, expected);
}

QTEST_MAIN(TestTr)
#include "tst_tr.moc"
