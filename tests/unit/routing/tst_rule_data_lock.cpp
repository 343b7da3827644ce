#include "routing/rule_data_lock.h"

#include "core/async.h"
#include "support/test_helpers.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Holds the lock across a wait, noting when it got in and when it left.
QCoro::Task<> holder(RuleDataLock* lock, QStringList* trace, QString name, std::chrono::milliseconds work)
{
    auto guard = co_await lock->acquire();
    *trace << name + QStringLiteral(" in");
    co_await async::delay(work);
    *trace << name + QStringLiteral(" out");
}

QCoro::Task<> failingHolder(RuleDataLock* lock)
{
    auto guard = co_await lock->acquire();
    co_await async::delay(1ms);
    throw PlainException(QStringLiteral("write failed"));
}

} // namespace

class TestRuleDataLock : public QObject {
    Q_OBJECT

private slots:
    void holdersTakeTurnsInOrder();
    void failureReleasesTheLock();
    void freeLockIsTakenAtOnce();
};

void TestRuleDataLock::holdersTakeTurnsInOrder()
{
    RuleDataLock lock;
    QStringList trace;
    // The first works longest: without the lock the others would finish inside its turn.
    auto a = holder(&lock, &trace, QStringLiteral("a"), 30ms);
    auto b = holder(&lock, &trace, QStringLiteral("b"), 1ms);
    auto c = holder(&lock, &trace, QStringLiteral("c"), 0ms);
    QCOMPARE(lock.waiting(), 2);
    tst::await(std::move(c));
    tst::await(std::move(a));
    tst::await(std::move(b));
    QCOMPARE(trace, (QStringList {"a in", "a out", "b in", "b out", "c in", "c out"}));
    QVERIFY(!lock.isHeld());
}

void TestRuleDataLock::failureReleasesTheLock()
{
    RuleDataLock lock;
    QStringList trace;
    auto failing = failingHolder(&lock);
    auto next = holder(&lock, &trace, QStringLiteral("next"), 0ms);
    QVERIFY_THROWS_EXCEPTION(PlainException, tst::await(std::move(failing)));
    tst::await(std::move(next));
    QCOMPARE(trace, (QStringList {"next in", "next out"}));
    QVERIFY(!lock.isHeld());
}

void TestRuleDataLock::freeLockIsTakenAtOnce()
{
    RuleDataLock lock;
    auto task = lock.acquire();
    // A free lock is taken without a trip through the event loop.
    QVERIFY(lock.isHeld());
    {
        auto guard = tst::await(std::move(task));
        QVERIFY(lock.isHeld());
        guard.release();
        QVERIFY(!lock.isHeld());
    }
    QVERIFY(!lock.isHeld());
}

QTEST_MAIN(TestRuleDataLock)
#include "tst_rule_data_lock.moc"
