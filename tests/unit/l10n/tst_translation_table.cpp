/*
 * Guards the built-in table of Chinese keys and English values from several sides: the rows
 * themselves, their match with the JSON file they come from, their cover of the texts used in the
 * source tree, and the CMake script that turns such JSON files into C++. Paths come from macros
 * set by the build, and the source files are read as plain text, not compiled. The tests share no
 * state and depend on no chosen language, so they can run in any order. The helpers ahead of the
 * class turn files and C++ literals into texts that can be compared.
 */
#include "core/json.h"
#include "l10n/translation_table.h"
#include "support/test_helpers.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result is a set, so order and repeats do not count: "{b} of {a}, {b}" gives {a} and {b}.
// This lets a translation move or repeat a placeholder.
QSet<QString> placeholders(QStringView text)
{
    // A plural choice "{n|one|other}" names the placeholder n.
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}|]*)(?:\\|[^{}]*)?\\}"));
    QSet<QString> names;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        names.insert(QLatin1Char('{') + it.next().captured(1) + QLatin1Char('}'));
    return names;
}

// [key, value] rows of a JSON file.
QList<std::pair<QString, QString>> readRows(const QString& path)
{
    QList<std::pair<QString, QString>> rows;
    const auto document = json::parse(QByteArrayView(tst::readFile(path)));
    // A document that does not parse or is no array gives no rows. Callers must compare the size,
    // or a loop over the rows passes without checking anything.
    if (!document || !document->is_array())
        return rows;
    for (const Json& row : *document) {
        // Rows of another shape are left out without a message. Here too the size tells the caller
        // that something is missing.
        if (row.is_array() && row.size() == 2 && row[0].is_string() && row[1].is_string())
            rows.append({json::fromStd(row[0].get<std::string>()), json::fromStd(row[1].get<std::string>())});
    }
    return rows;
}

// The macro must expand to a string literal, because it is joined with the next one at compile
// time.
QString fixture(const char* name)
{
    return QStringLiteral(QUORVI_TEST_DATA_DIR "/l10n/") + QLatin1String(name);
}

// The text of one or more adjacent C++ literals (u"…" u"…" or QStringLiteral("…")).
QString literalText(const QString& literals)
{
    // An escaped quote does not end a piece. What stands between the pieces, such as blanks,
    // prefixes and brackets, is ignored.
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString text;
    for (auto it = piece.globalMatch(literals); it.hasNext();) {
        const QString raw = it.next().captured(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A backslash in last place has no partner and is copied as it is, which keeps the
            // read below inside the text.
            if (raw[i] != u'\\' || i + 1 == raw.size()) {
                text += raw[i];
                continue;
            }
            const QChar c = raw[++i];
            // Only n and t are turned into control characters. Any other escaped character stands
            // for itself, which is right for quotes and backslashes.
            text += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        }
    }
    return text;
}

} // namespace

class TestTranslationTable : public QObject {
    Q_OBJECT

private slots:
    void everyRowIsWhole();
    void fixedEnglishRowsVerbatim();
    void textsToldByRole();
    void embeddedRowsEqualTheDataFile();
    void everyCallSiteTextIsAKey();
    void generatorRefusesBadRows_data();
    void generatorRefusesBadRows();
};

void TestTranslationTable::everyRowIsWhole()
{
    const auto& rows = l10n::translationRows();
    // An exact number, so a row lost or added by accident is noticed. Adding a row on purpose
    // means raising it, and also the count at the end if the row has placeholders.
    QCOMPARE(rows.size(), 550);

    // Holds views into the table and no copies, so the rows must stay in place while the loop
    // runs.
    QSet<QStringView> keys;
    int withPlaceholders = 0;
    for (const auto& [key, value] : rows) {
        QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("duplicate key: ") + key.toString()));
        keys.insert(key);
        QVERIFY2(!key.trimmed().isEmpty(), "empty key");
        QVERIFY2(!value.trimmed().isEmpty(), qPrintable(QStringLiteral("empty value for: ") + key.toString()));
        // Compared as sets of names. A plural choice in the English text matches a plain {n} in
        // the key.
        QVERIFY2(placeholders(key) == placeholders(value),
            qPrintable(QStringLiteral("placeholders differ: ") + key.toString()));
        if (!placeholders(key).isEmpty())
            ++withPlaceholders;
        // An English text that still holds Chinese was left untranslated (names of sources aside).
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        // Matches Chinese characters only; full-width punctuation left in an English text is not
        // found by this.
        QVERIFY2(!value.toString().contains(han), qPrintable(QStringLiteral("Chinese left in: ") + value.toString()));
    }
    QCOMPARE(withPlaceholders, 69);
}

void TestTranslationTable::fixedEnglishRowsVerbatim()
{
    const auto fixed = readRows(fixture("fixed_english_rows.json"));
    // An unreadable file would give an empty list and a loop that checks nothing, so the count
    // comes first.
    QCOMPARE(fixed.size(), 68);
    for (const auto& [key, english] : fixed) {
        const auto value = l10n::englishFor(key);
        // Checked before the value is used, so a missing key is named instead of being
        // dereferenced.
        QVERIFY2(value.has_value(), qPrintable(QStringLiteral("missing key: ") + key));
        QCOMPARE(value->toString(), english);
    }
}

void TestTranslationTable::textsToldByRole()
{
    // Only the presence of these two keys is asked for. The wording of their English is left to
    // the table.
    QCOMPARE(
        l10n::englishFor(u"写法：example.com（含子域名）· full:www.example.com（只这一个）· keyword:词 · 1.2.3.4 · "
                         u"1.2.3.0/24 · 1.2.3.1-1.2.3.9")
            .has_value(),
        true);
    QCOMPARE(l10n::englishFor(u"一行一条，可直接粘贴网址\n例如 example.com").has_value(), true);

    // The rule-data attribution names its seven sources with their licences in this order, the
    // geolocation notice right after its licence.
    int found = 0;
    for (const auto& [key, value] : l10n::translationRows()) {
        if (!key.startsWith(u"分流规则数据来源："))
            continue;
        ++found;
        // The key and its English text must both name the sources in full.
        for (QStringView text : {key, value}) {
            // The search goes on behind the last hit. The second GPL-3.0 must therefore stand
            // after the CC BY-SA 4.0, and the second MIT after the WTFPL; one mention cannot count
            // twice.
            qsizetype at = 0;
            for (QStringView licence :
                {u"GPL-3.0", u"CC BY-SA 4.0", u"GPL-3.0", u"MIT", u"LGPL-2.1", u"WTFPL", u"MIT"}) {
                const qsizetype next = text.indexOf(licence, at);
                QVERIFY2(next >= 0, qPrintable(QStringLiteral("licence out of order: ") + licence.toString()));
                // A missing notice gives -1, which is not greater than next, so the check fails
                // for an absent notice as well as for one that stands too early.
                if (licence == u"CC BY-SA 4.0")
                    QCOMPARE(
                        text.indexOf(u"This product includes GeoLite2 data created by MaxMind", next) > next, true);
                at = next + licence.size();
            }
        }
    }
    // Without this, a changed opening of the text would skip every row and the test would pass
    // with nothing checked.
    QCOMPARE(found, 1);
}

void TestTranslationTable::embeddedRowsEqualTheDataFile()
{
    const auto source = readRows(QStringLiteral(QUORVI_TRANSLATIONS_FILE));
    const auto& embedded = l10n::translationRows();
    // Also keeps the loop in range, because a failed compare leaves the test before embedded[i] is
    // read.
    QCOMPARE(source.size(), embedded.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        // Compared index by index, so the order of the rows must match the file too.
        QCOMPARE(embedded[i].first.toString(), source[i].first);
        QCOMPARE(embedded[i].second.toString(), source[i].second);
    }
}

// A literal given to tr or trf that is no key stays Chinese in English: almost always a typo at
// the call site. Texts meant to stay untranslated are listed in untranslated_sources.json.
void TestTranslationTable::everyCallSiteTextIsAKey()
{
    QSet<QString> allowed;
    const auto list = json::parse(QByteArrayView(tst::readFile(fixture("untranslated_sources.json"))));
    QVERIFY(list && list->is_array());
    for (const Json& text : *list)
        allowed.insert(json::fromStd(text.get<std::string>()));

    // Finds calls whose first argument starts with literals; a call that passes a variable is not
    // seen. For l10n::tr(u"a" u"b") the capture holds both pieces, and literalText joins them to
    // ab.
    static const QRegularExpression call(
        QStringLiteral("l10n::trf?\\(\\s*((?:(?:u|QStringLiteral\\()\"(?:[^\"\\\\]|\\\\.)*\"\\)?\\s*)+)"));
    int calls = 0;
    QStringList unknown;
    QDirIterator files(QStringLiteral(QUORVI_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString code = QString::fromUtf8(tst::readFile(path));
        for (auto it = call.globalMatch(code); it.hasNext();) {
            const QString text = literalText(it.next().captured(1));
            ++calls;
            // The sizeof counts the closing null of the literal, and that one extra place covers
            // the slash behind the directory. With "/src" it is 5, so "/src/a.cpp" is reported as
            // a.cpp.
            if (!l10n::englishFor(text) && !allowed.contains(text))
                unknown << path.mid(qsizetype(sizeof(QUORVI_SOURCE_DIR))) + QStringLiteral(": ") + text;
        }
    }
    // A wrong directory or a pattern that no longer fits would find no calls and so no unknown
    // texts.
    QVERIFY(calls > 0);
    // The unknown texts are collected first, so one run reports all of them.
    QVERIFY2(unknown.isEmpty(),
        qPrintable(QStringLiteral("texts that are no key of translations.json:\n") + unknown.join(u'\n')));
}

void TestTranslationTable::generatorRefusesBadRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("complaint"); // empty: accepted

    // The second key holds a quote, a backslash and a line break once the JSON is decoded. All
    // three have to be escaped again in the generated C++.
    QTest::newRow("good rows") << "translations" << QByteArray(R"([["保存", "Save"], ["a\"b\\c\nd", "x"]])") << "";
    // The repeated key is not next to its twin, so comparing neighbours alone would miss it.
    QTest::newRow("duplicate key") << "translations"
                                   << QByteArray(R"([["保存", "Save"], ["取消", "Cancel"], ["保存", "Keep"]])")
                                   << "duplicate key";
    QTest::newRow("empty value") << "translations" << QByteArray(R"([["保存", ""]])") << "empty text";
    QTest::newRow("three items") << "translations" << QByteArray(R"([["保存", "Save", "x"]])")
                                 << "expected [key, value]";
    QTest::newRow("not a text") << "translations" << QByteArray(R"([["保存", 5]])") << "expected a text";
    QTest::newRow("object") << "translations" << QByteArray(R"({"保存": "Save"})") << "not a JSON array";

    // One plain text and one list, because they lead to getters of different return types.
    QTest::newRow("good messages") << "messages" << QByteArray(R"([{"name": "close", "zh": "关闭", "en": "Close"},
                                                     {"name": "tips", "zh": ["一", "二"], "en": ["One", "Two"]}])")
                                   << "";
    QTest::newRow("duplicate name") << "messages" << QByteArray(R"([{"name": "close", "zh": "关闭", "en": "Close"},
                                                      {"name": "close", "zh": "关", "en": "Shut"}])")
                                    << "duplicate name";
    // Each name becomes a getter of the class, so it must not clash with a member that is already
    // there.
    QTest::newRow("name taken by the class")
        << "messages" << QByteArray(R"([{"name": "localeName", "zh": "关闭", "en": "Close"}])")
        << "member of AppLocalizations";
    QTest::newRow("not a getter name") << "messages" << QByteArray(R"([{"name": "Close-1", "zh": "关", "en": "C"}])")
                                       << "not a getter name";
    QTest::newRow("missing English") << "messages" << QByteArray(R"([{"name": "close", "zh": "关闭"}])")
                                     << "both be texts";
    // The two languages must have lists of equal length, so that a text at one index exists in
    // both.
    QTest::newRow("lists of two lengths")
        << "messages" << QByteArray(R"([{"name": "tips", "zh": ["一", "二"], "en": ["One"]}])") << "of one length";
}

void TestTranslationTable::generatorRefusesBadRows()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, document);
    QFETCH(QString, complaint);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("rows.json"));
    const QString output = dir.filePath(QStringLiteral("rows.cpp"));
    const QString header = dir.filePath(QStringLiteral("rows.h"));
    QVERIFY(tst::writeFile(input, document));

    QProcess cmake;
    // CMake takes the -D values for a script only if they stand before -P, so the order of the
    // arguments matters.
    cmake.start(QStringLiteral(QUORVI_CMAKE_COMMAND),
        {QStringLiteral("-DKIND=") + kind, QStringLiteral("-DINPUT=") + input, QStringLiteral("-DOUTPUT=") + output,
            QStringLiteral("-DHEADER=") + header, QStringLiteral("-P"), QStringLiteral(QUORVI_EMBED_TEXTS_SCRIPT)});
    // Also false when cmake cannot be started, so a bad command path fails here and not at the
    // exit code.
    QVERIFY(cmake.waitForFinished(60000));
    const QString errors = QString::fromUtf8(cmake.readAllStandardError()).simplified(); // cmake wraps lines
    if (!complaint.isEmpty()) {
        QVERIFY(cmake.exitCode() != 0);
        QVERIFY2(errors.contains(complaint), qPrintable(errors));
        // A refused document must leave no output behind that a build could pick up and compile.
        QVERIFY(!QFile::exists(output));
        return;
    }
    QVERIFY2(cmake.exitCode() == 0, qPrintable(errors));
    const QString generated = QString::fromUtf8(tst::readFile(output));
    if (kind == u"translations") {
        // Read without the escapes of this test, the generated row is {u"a\"b\\c\nd", u"x"}: the
        // quote, the backslash and the line break each got their backslash.
        QVERIFY(generated.contains(QStringLiteral("{u\"a\\\"b\\\\c\\nd\", u\"x\"}")));
        // The good document has two rows, and the count written into the code has to say so.
        QVERIFY(generated.contains(QStringLiteral("translationRowCount = 2;")));
    } else {
        // The header is read for messages only, as these add declarations to a class.
        const QString declarations = QString::fromUtf8(tst::readFile(header));
        QVERIFY(declarations.contains(QStringLiteral("QString close() const;")));
        QVERIFY(declarations.contains(QStringLiteral("QStringList tips() const;")));
        // The getter decides between the two texts when it is called, so both languages have to be
        // in the generated code.
        QVERIFY(generated.contains(QStringLiteral("isChinese() ? u\"关闭\" : u\"Close\"")));
    }
}

QTEST_MAIN(TestTranslationTable)
#include "tst_translation_table.moc"
