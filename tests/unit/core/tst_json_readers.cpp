/*
 * Checks how loosely typed JSON values become strings, integers, numbers and booleans, and how
 * nested objects and lists are fetched. Most tables give JSON text, which a helper parses and a
 * second helper turns into a pointer, null for a missing value; the reader's result is then
 * compared with the expected presence and value. Further checks cover the number type that keeps
 * integers apart from reals, and compare the project's parser with the library's on the same
 * bytes. The readers differ on purpose in what they accept, so a row in one table does not predict
 * the same input in another.
 */
#include "core/errors.h"
#include "core/json_readers.h"

#include <QTest>

#include <cmath>
#include <limits>

// Every row names its input as JSON text; an empty text stands for a missing value (no pointer).
namespace {
// Turns a row's text into a value. Missing and null stay distinct here: an empty text gives no
// value, while "null" gives a Json holding null. Text that does not parse aborts the run, since
// returning nothing would make a mistyped row pass as a missing value.
std::optional<Json> input(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    auto value = json::parse(text);
    if (!value)
        qFatal("bad test JSON: %s", qPrintable(text));
    return value;
}

// The pointer points into the optional, so the caller must keep that optional in a named variable
// while it uses the pointer.
const Json* ptr(const std::optional<Json>& value)
{
    return value ? &*value : nullptr;
}

// Typed as qint64 so that they can be streamed straight into qint64 columns as the limits that
// oversized values clamp to.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
} // namespace

class TestJsonReaders : public QObject {
    Q_OBJECT

private slots:
    void stringOrNull_data();
    void stringOrNull();
    void stringDefault();
    void intOrNull_data();
    void intOrNull();
    void intDefault();
    void numOrNull_data();
    void numOrNull();
    void numDefault();
    void boolean_data();
    void boolean();
    void numberValue_data();
    void numberValue();
    void integersStayApartFromReals();
    void nestedMembers_data();
    void nestedMembers();
    void parseReadsAsTheLibraryReader_data();
    void parseReadsAsTheLibraryReader();
};

// The present column separates an empty result from no result: an empty JSON text is present with
// "", while null, objects and lists are not. Where present is false, the expected column is a
// filler that is not compared.
void TestJsonReaders::stringOrNull_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing") << "" << false << "";
    QTest::newRow("null") << "null" << false << "";
    QTest::newRow("text unchanged") << R"("  a b  ")" << true << "  a b  ";
    QTest::newRow("empty text") << R"("")" << true << "";
    QTest::newRow("unicode text") << R"("弹窗 \u00e9")" << true << u8"弹窗 é";
    QTest::newRow("integer") << "5" << true << "5";
    QTest::newRow("negative integer") << "-17" << true << "-17";
    // Reals keep a mark of their kind in the text, a decimal point or an exponent: 5.0 stays "5.0"
    // and does not become "5".
    QTest::newRow("real whole") << "5.0" << true << "5.0";
    QTest::newRow("real fraction") << "0.1" << true << "0.1";
    QTest::newRow("real negative zero") << "-0.0" << true << "-0.0";
    QTest::newRow("real from exponent") << "1.5e3" << true << "1500.0";
    QTest::newRow("real huge") << "1e300" << true << "1e+300";
    QTest::newRow("real xboard price") << "1000.0" << true << "1000.0";
    // 2^64 - 1 keeps all its digits as text, although the integer reader clamps the same value.
    QTest::newRow("unsigned above int64") << "18446744073709551615" << true << "18446744073709551615";
    QTest::newRow("int64 min") << "-9223372036854775808" << true << "-9223372036854775808";
    QTest::newRow("true") << "true" << true << "true";
    QTest::newRow("false") << "false" << true << "false";
    QTest::newRow("object") << R"({"a":1})" << false << "";
    QTest::newRow("list") << "[1,2]" << false << "";
    QTest::newRow("empty list") << "[]" << false << "";
}

void TestJsonReaders::stringOrNull()
{
    // A local variable named json does not hide the namespace: the lookup of a name before ::
    // skips variables, so json::asStringOrNull still resolves.
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(QString, expected);

    const auto value = input(json);
    const auto got = json::asStringOrNull(ptr(value));
    QCOMPARE(got.has_value(), present);
    if (present)
        QCOMPARE(*got, expected);
    // The reference form reads a JSON null like a missing value.
    QCOMPARE(json::asStringOrNull(value.value_or(Json())), got);
    // The reader with a default must agree with the optional one: the fallback appears exactly
    // where nothing was read.
    QCOMPARE(json::asString(ptr(value), QStringLiteral("dflt")), present ? expected : QStringLiteral("dflt"));
}

void TestJsonReaders::stringDefault()
{
    QCOMPARE(json::asString(nullptr), QString());
    // A list has no text form, so even a non-empty one yields the fallback.
    QCOMPARE(json::asString(Json::array({1}), QStringLiteral("Plan")), QStringLiteral("Plan"));
    QCOMPARE(json::asString(Json(""), QStringLiteral("Plan")), QString()); // a text, even empty, wins
}

// Covers three sources of an integer: JSON numbers, booleans and texts. Numbers out of range clamp
// to the qint64 limits, fractions are cut toward zero, and text must be numeric, or true or false,
// as a whole once outer blanks are removed.
void TestJsonReaders::intOrNull_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("missing") << "" << false << 0LL;
    QTest::newRow("null") << "null" << false << 0LL;
    QTest::newRow("integer") << "42" << true << 42LL;
    QTest::newRow("negative integer") << "-42" << true << -42LL;
    QTest::newRow("int64 max") << "9223372036854775807" << true << kMax;
    QTest::newRow("int64 min") << "-9223372036854775808" << true << kMin;
    QTest::newRow("unsigned above int64 clamps") << "18446744073709551615" << true << kMax;
    QTest::newRow("true") << "true" << true << 1LL;
    QTest::newRow("false") << "false" << true << 0LL;
    QTest::newRow("real truncated") << "3.9" << true << 3LL;
    // Truncation, not floor: -3.9 gives -3, where floor would give -4.
    QTest::newRow("negative real toward zero") << "-3.9" << true << -3LL;
    QTest::newRow("xboard price") << "1000.0" << true << 1000LL;
    QTest::newRow("huge real clamps") << "1e300" << true << kMax;
    QTest::newRow("huge negative real clamps") << "-1e300" << true << kMin;
    // 2^63 is one above the largest qint64. That maximum converted to double rounds up to this
    // same number, so a plain "greater than" test would let it through, and casting it to qint64
    // is undefined.
    QTest::newRow("2^63 as real clamps") << "9223372036854775808.0" << true << kMax;
    QTest::newRow("text with blanks") << R"("  42  ")" << true << 42LL;
    QTest::newRow("text with tab and newline") << R"("\t7\n")" << true << 7LL;
    QTest::newRow("text plus sign") << R"("+8")" << true << 8LL;
    QTest::newRow("text leading zeros") << R"("007")" << true << 7LL;
    // Hex texts are read with an optional sign and digits of either case: 0x1F is 1 * 16 + 15 =
    // 31.
    QTest::newRow("text hex") << R"("0x1F")" << true << 31LL;
    QTest::newRow("text hex upper digits") << R"("0xfF")" << true << 255LL;
    QTest::newRow("text negative hex") << R"("-0x10")" << true << -16LL;
    QTest::newRow("text hex without digits") << R"("0x")" << false << 0LL;
    // 2^64 in hex is refused, while a decimal text that is too large clamps, as the 20-digit rows
    // below show.
    QTest::newRow("text hex too large") << R"("0x10000000000000000")" << false << 0LL;
    QTest::newRow("text int64 min") << R"("-9223372036854775808")" << true << kMin;
    QTest::newRow("text 20 digits clamps") << R"("99999999999999999999")" << true << kMax;
    QTest::newRow("text 20 digits negative clamps") << R"("-99999999999999999999")" << true << kMin;
    QTest::newRow("text real") << R"("3.9")" << true << 3LL;
    QTest::newRow("text negative real") << R"("-3.9")" << true << -3LL;
    QTest::newRow("text real exponent") << R"("2.5e2")" << true << 250LL;
    QTest::newRow("text real leading dot") << R"(".5")" << true << 0LL;
    QTest::newRow("text real trailing dot") << R"("5.")" << true << 5LL;
    // A real written as text that overflows double gives no value, unlike the JSON number 1e300,
    // which is finite and clamps. Underflow is accepted as 0.
    QTest::newRow("text real overflow") << R"("1e400")" << false << 0LL;
    QTest::newRow("text real underflow") << R"("1e-400")" << true << 0LL;
    // The exponent itself has 20 digits and would not fit a 64-bit integer, yet the result must be
    // the same as for 1e400.
    QTest::newRow("text huge exponent digits") << R"("1e99999999999999999999")" << false << 0LL;
    QTest::newRow("text Infinity") << R"("Infinity")" << false << 0LL;
    QTest::newRow("text NaN") << R"("NaN")" << false << 0LL;
    // The words true and false count as 1 and 0 here, in any case and with blanks around them;
    // "yes" does not, although the boolean reader accepts it.
    QTest::newRow("text true any case") << R"(" TRUE ")" << true << 1LL;
    QTest::newRow("text false") << R"("false")" << true << 0LL;
    QTest::newRow("text yes is no number") << R"("yes")" << false << 0LL;
    QTest::newRow("text word") << R"("abc")" << false << 0LL;
    // A numeric prefix is not enough: anything left after the number, blanks between digits
    // included, refuses the whole text.
    QTest::newRow("text digits then word") << R"("12abc")" << false << 0LL;
    QTest::newRow("text inner blank") << R"("1 2")" << false << 0LL;
    QTest::newRow("text empty") << R"("")" << false << 0LL;
    QTest::newRow("text blanks only") << R"("   ")" << false << 0LL;
    QTest::newRow("text sign only") << R"("-")" << false << 0LL;
    QTest::newRow("text exponent without digits") << R"("1e")" << false << 0LL;
    // The decimal separator is a point, whatever a locale may use.
    QTest::newRow("text comma decimal") << R"("3,5")" << false << 0LL;
    // These are Unicode digits but not ASCII ones; a digit test such as QChar::isDigit would let
    // them in.
    QTest::newRow("text full-width digits") << R"("１２")" << false << 0LL;
    QTest::newRow("object") << R"({"a":1})" << false << 0LL;
    QTest::newRow("list") << "[1]" << false << 0LL;
}

void TestJsonReaders::intOrNull()
{
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(qint64, expected);

    const auto value = input(json);
    const auto got = json::asIntOrNull(ptr(value));
    QCOMPARE(got.has_value(), present);
    if (present)
        QCOMPARE(*got, expected);
    // No row expects -77, so a fallback cannot be mistaken for a value that was read.
    QCOMPARE(json::asInt(ptr(value), -77), present ? expected : -77);
}

void TestJsonReaders::intDefault()
{
    // Without an explicit fallback the result is 0, for a missing value as for text that is no
    // number.
    QCOMPARE(json::asInt(nullptr), 0);
    QCOMPARE(json::asInt(Json::object(), 9), 9);
    QCOMPARE(json::asInt(Json("x")), 0);
    // Non-finite reals cannot come from JSON text but can be built in code.
    QCOMPARE(json::asIntOrNull(Json(std::nan(""))), std::nullopt);
    // Infinity gives no value here, although Number::toInt turns minus infinity into the lowest
    // qint64; the reader has to catch non-finite reals before converting.
    QCOMPARE(json::asIntOrNull(Json(std::numeric_limits<double>::infinity())), std::nullopt);
}

// The isReal column is needed because the expected value is a double: 15 and 15.0 compare equal
// there, but the first must come back as an integer and the second as a real.
void TestJsonReaders::numOrNull_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("isReal");
    QTest::addColumn<double>("expected");

    QTest::newRow("missing") << "" << false << false << 0.0;
    QTest::newRow("null") << "null" << false << false << 0.0;
    QTest::newRow("integer") << "15" << true << false << 15.0;
    QTest::newRow("real") << "15.5" << true << true << 15.5;
    QTest::newRow("whole real stays real") << "15.0" << true << true << 15.0;
    // The integer kind ends at int64, so 2^64 - 1 turns into a real, whose nearest double is 2^64.
    // The integer reader clamps the same input instead.
    QTest::newRow("unsigned above int64 becomes real")
        << "18446744073709551615" << true << true << 18446744073709551615.0;
    QTest::newRow("true") << "true" << true << false << 1.0;
    QTest::newRow("false") << "false" << true << false << 0.0;
    QTest::newRow("text integer") << R"(" 15 ")" << true << false << 15.0;
    QTest::newRow("text hex") << R"("0x10")" << true << false << 16.0;
    QTest::newRow("text real") << R"("1.50")" << true << true << 1.5;
    QTest::newRow("text whole real") << R"("20.0")" << true << true << 20.0;
    QTest::newRow("text exponent") << R"("1e3")" << true << true << 1000.0;
    // 99999999999999999999 does not fit qint64 and is read as a real, which rounds to 1e20; asInt
    // clamps the same text to the maximum.
    QTest::newRow("text 20 digits becomes real") << R"("99999999999999999999")" << true << true << 1e20;
    QTest::newRow("text overflow") << R"("1e400")" << false << false << 0.0;
    QTest::newRow("text NaN") << R"("NaN")" << false << false << 0.0;
    // The JSON literal true is the integer 1, but the text "true" is refused here, while the
    // integer reader takes it as 1.
    QTest::newRow("text true is no number") << R"("true")" << false << false << 0.0;
    QTest::newRow("text empty") << R"("")" << false << false << 0.0;
    QTest::newRow("text word") << R"("abc")" << false << false << 0.0;
    QTest::newRow("object") << "{}" << false << false << 0.0;
    QTest::newRow("list") << "[1]" << false << false << 0.0;
}

void TestJsonReaders::numOrNull()
{
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(bool, isReal);
    QFETCH(double, expected);

    const auto value = input(json);
    const auto got = json::asNumOrNull(ptr(value));
    QCOMPARE(got.has_value(), present);
    // Stops before the optional is dereferenced, which would be undefined for an empty one.
    if (!present)
        return;
    QCOMPARE(got->isReal(), isReal);
    QCOMPARE(got->isInt(), !isReal);
    // QCOMPARE on doubles allows a small relative difference, so this confirms the size of the
    // number; the two checks above confirm its kind.
    QCOMPARE(got->toDouble(), expected);
}

void TestJsonReaders::numDefault()
{
    // Number equality takes the kind into account, so comparing with Number(0) also rules out a
    // real 0.0.
    QVERIFY(json::asNum(nullptr) == Number(0));
    QVERIFY(json::asNum(nullptr).isInt());
    QVERIFY(json::asNum(Json("x"), Number(10)) == Number(10));
    QVERIFY(json::asNum(Json::array(), Number(2.5)) == Number(2.5));
}

// Rows whose answer comes from the value itself use the opposite fallback, so wrongly falling back
// shows up as a failure. For example, the number 0 is read with fallback true and must give false.
void TestJsonReaders::boolean_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");

    // Each row is read with the given fallback; rows that take the fallback are listed with both.
    QTest::newRow("missing, fallback false") << "" << false << false;
    QTest::newRow("missing, fallback true") << "" << true << true;
    QTest::newRow("null") << "null" << true << true;
    QTest::newRow("true") << "true" << false << true;
    QTest::newRow("false") << "false" << true << false;
    QTest::newRow("integer 1") << "1" << false << true;
    QTest::newRow("integer 0") << "0" << true << false;
    QTest::newRow("integer 2") << "2" << false << true;
    QTest::newRow("negative integer") << "-1" << false << true;
    QTest::newRow("real 0.0") << "0.0" << true << false;
    QTest::newRow("real -0.0") << "-0.0" << true << false;
    // A number is true when it is not zero, with no truncation first: 0.5 would otherwise become 0
    // and read as false.
    QTest::newRow("real 0.5") << "0.5" << false << true;
    QTest::newRow("huge unsigned") << "18446744073709551615" << false << true;
    QTest::newRow("text yes with blanks and capitals") << R"("  YeS ")" << false << true;
    QTest::newRow("text true") << R"("True")" << false << true;
    QTest::newRow("text 1") << R"("1")" << false << true;
    QTest::newRow("text no") << R"("NO")" << true << false;
    QTest::newRow("text false") << R"("false")" << true << false;
    QTest::newRow("text 0") << R"(" 0 ")" << true << false;
    // Empty or blank text counts as false and does not take the fallback, unlike null or a missing
    // value.
    QTest::newRow("text empty") << R"("")" << true << false;
    QTest::newRow("text blanks") << R"("  ")" << true << false;
    QTest::newRow("text other word, fallback false") << R"("maybe")" << false << false;
    QTest::newRow("text other word, fallback true") << R"("maybe")" << true << true;
    // Text is matched against a set of words, not read as a number, so "2" takes the fallback
    // although the number 2 is true.
    QTest::newRow("text 2 is no truth value") << R"("2")" << true << true;
    // Lists take the fallback whatever they hold: the empty one gives true here and the filled one
    // below gives false.
    QTest::newRow("list, fallback true") << "[]" << true << true;
    QTest::newRow("list, fallback false") << "[1]" << false << false;
    QTest::newRow("object") << "{}" << true << true;
}

void TestJsonReaders::boolean()
{
    QFETCH(QString, json);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);

    const auto value = input(json);
    QCOMPARE(json::asBool(ptr(value), fallback), expected);
    QCOMPARE(json::asBool(value.value_or(Json()), fallback), expected);
}

// Pins both conversions of a real Number: its text and its integer value. The integer is cut
// toward zero and clamped, so 2.25 gives 2 and 1e20 gives the qint64 maximum.
void TestJsonReaders::numberValue_data()
{
    QTest::addColumn<double>("real");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("asInt");

    QTest::newRow("whole") << 5.0 << "5.0" << 5LL;
    QTest::newRow("fraction") << 2.25 << "2.25" << 2LL;
    QTest::newRow("negative fraction") << -2.75 << "-2.75" << -2LL;
    // The text has the shortest digits that read back to the same double: 0.1 + 0.2 needs 17 of
    // them and must not be tidied to 0.3.
    QTest::newRow("shortest digits") << 0.1 + 0.2 << "0.30000000000000004" << 0LL;
    QTest::newRow("large whole") << 1e20 << "1e+20" << kMax;
    QTest::newRow("exponent form") << 1e300 << "1e+300" << kMax;
    QTest::newRow("small") << 1e-7 << "1e-07" << 0LL;
    // Non-finite values still have a text and an integer here: NaN converts to 0, and minus
    // infinity clamps to the minimum.
    QTest::newRow("NaN") << std::nan("") << "NaN" << 0LL;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-Infinity" << kMin;
}

void TestJsonReaders::numberValue()
{
    QFETCH(double, real);
    QFETCH(QString, text);
    QFETCH(qint64, asInt);

    const Number n(real);
    QVERIFY(n.isReal());
    QCOMPARE(n.toString(), text);
    QCOMPARE(n.toInt(), asInt);
}

void TestJsonReaders::integersStayApartFromReals()
{
    // Same amount, different kind, not equal. The other checks in this file that use == on Numbers
    // rely on this.
    QVERIFY(Number(5) != Number(5.0));
    QVERIFY(Number(qint64(5)) == Number(5));
    QVERIFY(Number(std::int64_t(5)) == Number(5)); // long and long long alike
    // An unsigned argument must pick the integer kind and not slide into the double one.
    QVERIFY(Number(std::size_t(5)).isInt());
    QCOMPARE(Number(5).toString(), QStringLiteral("5"));
    QCOMPARE(Number(kMin).toString(), QStringLiteral("-9223372036854775808"));
    QVERIFY(Number(5).toJson().is_number_integer());
    QVERIFY(Number(5.0).toJson().is_number_float());
    // The ".0" has to survive dumping, or reading the document again would turn the real into an
    // integer.
    QCOMPARE(json::dump(Number(5.0).toJson()), QStringLiteral("5.0"));
    // Parsed numbers keep their kind through a reader and back into a document.
    const auto doc = json::parse(QStringLiteral(R"({"a":5,"b":5.0})"));
    // QVERIFY leaves the function on failure, so the dereferences below run with a parsed
    // document.
    QVERIFY(doc);
    QVERIFY(json::asNum(json::member(*doc, "a")).toJson() == Json(5));
    QVERIFY(json::asNum(json::member(*doc, "b")).toJson().is_number_float());
}

// json::parse builds its values itself; they must be the library reader's, key order included.
void TestJsonReaders::parseReadsAsTheLibraryReader_data()
{
    // There is no expected column: the library's own result for the same bytes is the expectation,
    // for accepted and refused texts alike. For the repeated key, too, the library decides what
    // the outcome must be.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("members in their order") << QByteArray(R"({"z":1,"a":[true,null,-2.5,"x"],"m":{}})");
    QTest::newRow("a repeated key") << QByteArray(R"({"a":1,"b":2,"a":3})");
    QTest::newRow("nested objects in a list") << QByteArray(R"([{"b":{"c":[[],{}]}},{"b":"\u9999"}])");
    QTest::newRow("a value alone") << QByteArray(R"("text")");
    QTest::newRow("large numbers") << QByteArray(R"([18446744073709551615,-9223372036854775808,1e308])");
    QTest::newRow("blanks around") << QByteArray(" \n{ \"a\" : [ 1 , 2 ] }\t");
    // Texts past the length kept inside a string, one after another, keys too.
    QTest::newRow("long texts and keys in a row") << QByteArray(
        R"({"a key longer than sixteen":"a text longer than sixteen characters","second long key of it":["another text well past sixteen","and one more of them, longer"],"k":"short"})");
    // Builds {"m0":{"n":0},"m1":{"n":1}, ...} with 40 members. The comma goes in front of each
    // member but the first, and the closing brace is added when the row is made.
    QByteArray many = "{";
    for (int i = 0; i < 40; ++i)
        many += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":{\"n\":" + QByteArray::number(i) + "}";
    QTest::newRow("more members than an object is given room for") << many + "}";
    QTest::newRow("refused: cut short") << QByteArray(R"({"a":[1,2)");
    QTest::newRow("refused: trailing text") << QByteArray(R"({"a":1} x)");
    QTest::newRow("refused: a key without a value") << QByteArray(R"({"a"})");
    // The byte 0xFF does not occur in well-formed UTF-8, so both parsers have to refuse this
    // string.
    QTest::newRow("refused: ill-formed UTF-8") << QByteArray("[\"\xff\"]");
    QTest::newRow("refused: empty") << QByteArray();
}

void TestJsonReaders::parseReadsAsTheLibraryReader()
{
    QFETCH(QByteArray, text);
    // The last argument turns exceptions off, so a refused text comes back as a discarded value
    // that can be compared with an empty optional.
    const Json library = Json::parse(text.begin(), text.end(), nullptr, false);
    const auto parsed = json::parse(QByteArrayView(text));
    // Both must accept or refuse together. Accepted values are then compared as dumped text, which
    // shows differences that the library's == overlooks, such as 5 against 5.0.
    QCOMPARE(parsed.has_value(), !library.is_discarded());
    if (parsed)
        QCOMPARE(json::dump(*parsed), json::dump(library));
}

// Each document is read twice, once for an object and once for a list under "k". Missing and null
// are tolerated as none, while a value of another type raises TypeError.
void TestJsonReaders::nestedMembers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("objectResult"); // "none", "found" or "TypeError"
    QTest::addColumn<QString>("arrayResult");

    QTest::newRow("missing") << R"({})"
                             << "none"
                             << "none";
    QTest::newRow("null") << R"({"k":null})"
                          << "none"
                          << "none";
    QTest::newRow("object") << R"({"k":{}})"
                            << "found"
                            << "TypeError";
    QTest::newRow("list") << R"({"k":[]})"
                          << "TypeError"
                          << "found";
    // The braces are inside a string and are not parsed again, so this is text and wrong for both
    // readers.
    QTest::newRow("text") << R"({"k":"{}"})"
                          << "TypeError"
                          << "TypeError";
    QTest::newRow("number") << R"({"k":0})"
                            << "TypeError"
                            << "TypeError";
    // When the outer value is not an object there is no member to find, so the result is none and
    // not an error.
    QTest::newRow("outer is no object") << R"([{"k":{}}])"
                                        << "none"
                                        << "none";
}

void TestJsonReaders::nestedMembers()
{
    QFETCH(QString, json);
    QFETCH(QString, objectResult);
    QFETCH(QString, arrayResult);

    const auto map = input(json);
    // Turns a reader's three possible outcomes into one comparable text. A TypeError must name the
    // key in quotes; if it does not, the message itself is returned, so the comparison fails and
    // prints it. The auto parameter takes the reader as a function value, which works only while
    // that name is not overloaded.
    const auto outcome = [&](auto read) -> QString {
        try {
            return read(*map, "k") ? QStringLiteral("found") : QStringLiteral("none");
        } catch (const TypeError& e) {
            if (!e.message().contains(u"\"k\""))
                return QStringLiteral("message without the key: ") + e.message();
            return QStringLiteral("TypeError");
        }
    };
    QCOMPARE(outcome(json::objectOrNull), objectResult);
    QCOMPARE(outcome(json::arrayOrNull), arrayResult);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJsonReaders)
#include "tst_json_readers.moc"
