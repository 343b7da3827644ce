/*
 * Checks how a task's outcome is turned into a CallResult, so that a failure becomes a value to
 * inspect instead of an exception to catch. settle() also logs the failure under a tag, settleAs()
 * adds a lead-in before the text, and capture() logs nothing. The coroutines at the top succeed or
 * fail on demand. Each test creates its LogCapture before the calls, so that the lines they write
 * can be compared.
 */
#include "core/call_result.h"
#include "support/test_helpers.h"

#include <QTest>

namespace {
QCoro::Task<int> giving(int value)
{
    co_return value;
}

QCoro::Task<int> failingWith(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    // Never reached, but co_return is what makes this function a coroutine. Without it the
    // exception would leave the call itself, before settle() had a task to look at.
    co_return 0;
}

QCoro::Task<> doneOrFailing(std::exception_ptr failure)
{
    // A null pointer means success. It has to be tested, as rethrowing a null exception_ptr is
    // undefined behaviour.
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}
} // namespace

class TestCallResult : public QObject {
    Q_OBJECT

private slots:
    void valueIsHandedOnAndNothingLogged();
    void failureIsLoggedOnceAndKeepsItsKind_data();
    void failureIsLoggedOnceAndKeepsItsKind();
    void callWithoutValue();
    void leadInAndTag_data();
    void leadInAndTag();
};

void TestCallResult::valueIsHandedOnAndNothingLogged()
{
    tst::LogCapture log;
    CallResult<int> result = tst::await(settle(QStringLiteral("[Test]"), giving(7)));
    QVERIFY(result.ok());
    QCOMPARE(*result, 7);
    // take() comes after the read above because it hands the value out; the result must still not
    // count as failed afterwards.
    QCOMPARE(result.take(), std::optional<int>(7));
    QVERIFY(!result.failed());
    QVERIFY(log.lines().isEmpty());
}

void TestCallResult::failureIsLoggedOnceAndKeepsItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("isNetwork");
    QTest::addColumn<bool>("isError");

    QTest::newRow("network") << 0 << "[Test] SocketException: refused" << true << true;
    QTest::newRow("format") << 1 << "[Test] FormatException: refused" << false << true;
    // A standard exception is neither a NetworkError nor an Error, and its line has no type name
    // between tag and message.
    QTest::newRow("standard") << 2 << "[Test] refused" << false << false;
}

void TestCallResult::failureIsLoggedOnceAndKeepsItsKind()
{
    QFETCH(int, kind);
    QFETCH(QString, logged);
    QFETCH(bool, isNetwork);
    QFETCH(bool, isError);
    const QString m = QStringLiteral("refused");
    const std::exception_ptr thrown = kind == 0 ? std::make_exception_ptr(NetworkError(NetworkError::Kind::socket, m))
        : kind == 1                             ? std::make_exception_ptr(FormatError(m))
                                                : std::make_exception_ptr(std::runtime_error("refused"));

    tst::LogCapture log;
    const CallResult<int> result = tst::await(settle(QStringLiteral("[Test]"), failingWith(thrown)));
    QVERIFY(!result.ok());
    QCOMPARE(log.lines(), QStringList({logged}));
    QCOMPARE(result.failure().is<NetworkError>(), isNetwork);
    QCOMPARE(result.failure().is<Error>(), isError);
    // Two exception_ptr are equal only if they refer to the same exception object, so the result
    // must hold the original failure and not a new one made from its text.
    QCOMPARE(result.failure().error(), thrown);
    // The standard exception has no Error to read a message from, so that row stops short of
    // as<Error>().
    if (isError)
        QCOMPARE(result.failure().as<Error>()->message(), m);
    // The failure's own text has no tag: for the network row it is "SocketException: refused",
    // while the logged line has "[Test] " in front.
    QCOMPARE(result.failure().logText(), failureLogText(thrown));
}

void TestCallResult::callWithoutValue()
{
    tst::LogCapture log;
    QVERIFY(tst::await(settle(QStringLiteral("[Test]"), doneOrFailing(nullptr))).ok());
    QVERIFY(log.lines().isEmpty());

    // A task without a value yields a result too, so success and failure are told apart in the
    // same way as for one with a value.
    const auto failed = tst::await(
        settle(QStringLiteral("[Test]"), doneOrFailing(std::make_exception_ptr(TimeoutError(QStringLiteral("late"))))));
    QVERIFY(failed.failed());
    QVERIFY(failed.failure().is<TimeoutError>());
    QCOMPARE(log.lines().size(), 1);
}

void TestCallResult::leadInAndTag_data()
{
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("lines");

    // With logged false the test goes through capture(), which takes neither tag nor lead-in.
    QTest::newRow("capture logs nothing") << false << QString() << QStringList();
    QTest::newRow("tag and lead-in") << true << "[Test]" << QStringList({"[Test] cannot: TimeoutException: late"});
    // Without a tag, the blank that would follow it goes too, and the line begins with the
    // lead-in.
    QTest::newRow("no tag") << true << QString() << QStringList({"cannot: TimeoutException: late"});
}

void TestCallResult::leadInAndTag()
{
    QFETCH(bool, logged);
    QFETCH(QString, tag);
    QFETCH(QStringList, lines);
    const std::exception_ptr thrown = std::make_exception_ptr(TimeoutError(QStringLiteral("late")));
    const QString leadIn = QStringLiteral("cannot: ");

    tst::LogCapture log;
    const CallResult<int> failed
        = logged ? tst::await(settleAs(tag, leadIn, failingWith(thrown))) : tst::await(capture(failingWith(thrown)));
    QVERIFY(!failed.ok());
    QCOMPARE(failed.failure().error(), thrown);
    QCOMPARE(log.lines(), lines);

    // What succeeds is handed on and leaves no line, either way.
    const CallResult<int> given
        = logged ? tst::await(settleAs(tag, leadIn, giving(3))) : tst::await(capture(giving(3)));
    QCOMPARE(*given, 3);
    QVERIFY(tst::await(capture(doneOrFailing(nullptr))).ok());
    // The same LogCapture has been open since the failure, so an unchanged list shows that the
    // successful calls added nothing.
    QCOMPARE(log.lines(), lines);
}

QTEST_MAIN(TestCallResult)
#include "tst_call_result.moc"
