/*
 * Checks a one-shot result that several coroutines can await: the first complete() or fail()
 * settles it, and waits begun before or after that get the same outcome. Copies share one state,
 * so a coroutine or timer slot can hold its own copy and still settle or observe the original.
 * Delivery can be put off to the event loop, and settledWithin() bounds a wait by time.
 */
#include "core/completion.h"
#include "support/test_helpers.h"

#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class TestCompletion : public QObject {
    Q_OBJECT

private slots:
    void firstResultWinsForEveryWaiter();
    void failureReachesEveryWaiter();
    void laterDeliveryResumesFromTheLoop();
    void settledWithin_data();
    void settledWithin();
};

void TestCompletion::firstResultWinsForEveryWaiter()
{
    Completion<QString> done;
    auto before = done.wait();
    QVERIFY(!done.isDone());
    QVERIFY(done.complete(QStringLiteral("first")));
    QVERIFY(!done.complete(QStringLiteral("second")));
    QVERIFY(!done.fail(std::make_exception_ptr(PlainException(QStringLiteral("late")))));
    auto after = done.wait();
    QCOMPARE(tst::await(std::move(before)), QStringLiteral("first"));
    QCOMPARE(tst::await(std::move(after)), QStringLiteral("first"));

    // A copy is the same completion.
    Completion<QString> copy = done;
    QVERIFY(copy.sameAs(done));
    QVERIFY(copy.isDone());
    QVERIFY(!Completion<QString>().sameAs(done));
}

void TestCompletion::failureReachesEveryWaiter()
{
    Completion<> done;
    auto one = done.wait();
    auto two = done.wait();
    QVERIFY(done.fail(std::make_exception_ptr(FormatError(QStringLiteral("bad")))));
    QVERIFY(!done.complete());
    QVERIFY_THROWS_EXCEPTION(FormatError, tst::await(std::move(one)));
    QVERIFY_THROWS_EXCEPTION(FormatError, tst::await(std::move(two)));
    // This wait begins after the failure, so the exception must be kept and thrown again for
    // latecomers.
    QVERIFY_THROWS_EXCEPTION(FormatError, tst::await(done.wait()));
}

void TestCompletion::laterDeliveryResumesFromTheLoop()
{
    Completion<int> done;
    bool resumed = false;
    // The completion comes in as a parameter because parameters are copied into the coroutine
    // frame, while captures would die with this temporary lambda. The flag is a reference, so it
    // must outlive the task.
    auto waiter = [](Completion<int> c, bool& flag) -> QCoro::Task<int> {
        const int v = co_await c.wait();
        flag = true;
        co_return v;
    }(done, resumed);
    done.complete(5, Completion<int>::Delivery::later);
    // Settled at once, but the waiter has not run inside complete().
    QVERIFY(done.isDone());
    QVERIFY(!resumed);
    QCOMPARE(tst::await(std::move(waiter)), 5);
    QVERIFY(resumed);
}

void TestCompletion::settledWithin_data()
{
    QTest::addColumn<int>("settleAfterMs");
    QTest::addColumn<bool>("settled");
    QTest::newRow("already settled") << -1 << true;
    QTest::newRow("settles in time") << 5 << true;
    // The 50 ms limit runs out long before this timer, which is local and ends with the test.
    QTest::newRow("never settles") << 100000 << false;
}

void TestCompletion::settledWithin()
{
    QFETCH(int, settleAfterMs);
    QFETCH(bool, settled);
    Completion<int> done;
    QTimer timer;
    if (settleAfterMs < 0) {
        done.complete(1);
    } else {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [done]() mutable { done.complete(1); });
        timer.start(settleAfterMs);
    }
    QCOMPARE(tst::await(done.settledWithin(50ms)), settled);
    QCOMPARE(done.isDone(), settled);
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
