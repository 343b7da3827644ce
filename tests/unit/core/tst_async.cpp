/*
 * Checks the coroutine helpers: a time limit around a task, a task started without anyone awaiting
 * it, and the texts that failures give in the log. Three small coroutines supply the work: one
 * that finishes later, one that fails later and one that is done at once. The test methods are
 * ordinary functions, so they use tst::await() to get a task's value or have its exception thrown.
 * Where nobody awaits the task, they poll for its effect instead.
 */
#include "core/async.h"
#include "support/test_helpers.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> valueAfter(std::chrono::milliseconds wait, int value)
{
    co_await async::delay(wait);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds wait)
{
    co_await async::delay(wait);
    // Thrown after the wait, the exception is stored in the task and comes out only where the task
    // is awaited.
    throw FormatError(QStringLiteral("bad input"));
}

QCoro::Task<int> immediate(int value)
{
    // Nothing is awaited here and a QCoro task starts running when called, so this one is already
    // finished when withTimeout() receives it.
    co_return value;
}
} // namespace

class TestAsync : public QObject {
    Q_OBJECT

private slots:
    void timeLimit_data();
    void timeLimit();
    void innerTaskRunsOnAfterTheLimit();
    void fireAndForgetLogsFailures();
    void failureTexts_data();
    void failureTexts();
};

void TestAsync::timeLimit_data()
{
    // Negative values of workMs select another coroutine: -1 is the task finished at once, -2 the
    // failing one. The others are a delay in milliseconds.
    QTest::addColumn<int>("workMs");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("errorType");

    QTest::newRow("finishes first") << 5 << 2000 << false << "";
    // Work and limit lie far apart in the rows that race them, so a slow machine does not turn the
    // result around.
    QTest::newRow("limit first") << 2000 << 20 << true << "TimeoutException";
    QTest::newRow("finished already") << -1 << 20 << false << "";
    QTest::newRow("failure passes through") << -2 << 2000 << true << "FormatException";
}

void TestAsync::timeLimit()
{
    QFETCH(int, workMs);
    QFETCH(int, limitMs);
    QFETCH(bool, fails);
    QFETCH(QString, errorType);

    auto task = workMs == -1 ? immediate(7)
        : workMs == -2       ? failAfter(5ms)
                             : valueAfter(std::chrono::milliseconds(workMs), 7);
    try {
        const int v = tst::await(async::withTimeout(std::move(task), std::chrono::milliseconds(limitMs)));
        // Reaching this line means a value came back, which is wrong for a row that should fail.
        QVERIFY(!fails);
        QCOMPARE(v, 7);
    } catch (const Error& e) {
        QVERIFY(fails);
        QCOMPARE(QString::fromLatin1(e.typeName()), errorType);
    }
}

void TestAsync::innerTaskRunsOnAfterTheLimit()
{
    bool finished = false;
    // The flag is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object.
    auto work = [](bool& flag) -> QCoro::Task<> {
        co_await async::delay(60ms);
        flag = true;
    };
    QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(async::withTimeout(work(finished), 5ms)));
    QVERIFY(!finished);
    // Besides proving that the task goes on, this wait keeps the local flag alive until the task
    // has written to it.
    QTRY_VERIFY(finished);
}

void TestAsync::fireAndForgetLogsFailures()
{
    tst::LogCapture log;
    async::fireAndForget(failAfter(1ms), QStringLiteral("[Test]"));
    // The line is made of the tag, the type name and the message. The failure comes after a delay,
    // hence the polling.
    QTRY_COMPARE(log.lines(), QStringList({"[Test] FormatException: bad input"}));
}

void TestAsync::failureTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");

    QTest::newRow("plain") << 0 << "Exception: boom"
                           << "Exception";
    QTest::newRow("format") << 1 << "FormatException: boom"
                            << "FormatException";
    QTest::newRow("timeout") << 2 << "TimeoutException: boom"
                             << "TimeoutException";
    QTest::newRow("socket") << 3 << "SocketException: boom"
                            << "SocketException";
    // An exception from outside the Error family is logged by its message alone, without a type
    // name; the empty column skips that check.
    QTest::newRow("standard") << 4 << "boom"
                              << "";
}

void TestAsync::failureTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, type);
    std::exception_ptr failure;
    const QString m = QStringLiteral("boom");
    switch (kind) {
    case 0:
        failure = std::make_exception_ptr(PlainException(m));
        break;
    case 1:
        failure = std::make_exception_ptr(FormatError(m));
        break;
    case 2:
        failure = std::make_exception_ptr(TimeoutError(m));
        break;
    case 3:
        failure = std::make_exception_ptr(NetworkError(NetworkError::Kind::socket, m));
        break;
    default:
        failure = std::make_exception_ptr(std::runtime_error("boom"));
        break;
    }
    QCOMPARE(failureLogText(failure), text);
    if (!type.isEmpty())
        QCOMPARE(failureTypeName(failure), type);
}

QTEST_MAIN(TestAsync)
#include "tst_async.moc"
