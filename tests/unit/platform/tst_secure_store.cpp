// The time limit around the keychain: answers pass through, a keychain that does not answer is
// given up after the limit, and nothing more is queued behind it until it answers.
#include "platform/secure_store.h"
#include "support/stuck_secure_store.h"
#include "support/test_helpers.h"

#include <QTest>

using namespace std::chrono_literals;
using Mode = tst::StuckSecureStore::Mode;

namespace {
struct Limited {
    Limited()
        : inner(new tst::StuckSecureStore)
        , store(std::unique_ptr<SecureStore>(inner), 50ms)
    {
    }
    tst::StuckSecureStore* inner;
    TimeLimitedSecureStore store;
};
} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT

private slots:
    void answersAndFailuresPassThrough();
    void anOperationWithoutAnswerTimesOut_data();
    void anOperationWithoutAnswerTimesOut();
};

void TestSecureStore::answersAndFailuresPassThrough()
{
    Limited l;
    tst::await(l.store.write("k", "v"));
    QCOMPARE(tst::await(l.store.read("k")), std::optional<QString>("v"));
    tst::await(l.store.remove("k"));
    QVERIFY(!tst::await(l.store.read("k")));

    l.inner->setMode(Mode::fails);
    try {
        tst::await(l.store.write("k", "v"));
        QFAIL("the failure did not pass through");
    } catch (const SecureStoreError& e) {
        QCOMPARE(QByteArray(e.typeName()), QByteArray("NoBackendAvailable"));
    }
    QCOMPARE(l.store.overdue(), 0);
}

void TestSecureStore::anOperationWithoutAnswerTimesOut_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("read") << "read";
    QTest::newRow("write") << "write";
    QTest::newRow("remove") << "remove";
}

void TestSecureStore::anOperationWithoutAnswerTimesOut()
{
    QFETCH(QString, first);
    Limited l;
    tst::await(l.inner->inner().write("old", "1"));
    l.inner->setMode(Mode::hangs);
    auto run = [&](const QString& op) -> QCoro::Task<> {
        if (op == u"read")
            return [](SecureStore& s) -> QCoro::Task<> { (void)co_await s.read("old"); }(l.store);
        if (op == u"write")
            return l.store.write("new", "2");
        return l.store.remove("old");
    };
    QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(run(first)));
    QCOMPARE(l.store.overdue(), 1);
    QCOMPARE(l.inner->waiting(), 1);

    // While it still waits, the others fail at once instead of queueing behind it.
    for (const QString op : {"read", "write", "remove"})
        QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(run(op)));
    QCOMPARE(l.inner->asked(), 1);

    // Once it answers, the store is used again.
    l.inner->setMode(Mode::works);
    l.inner->release();
    QTRY_COMPARE(l.inner->waiting(), 0);
    QTRY_COMPARE(l.store.overdue(), 0);
    tst::await(l.store.write("after", "3"));
    QCOMPARE(tst::await(l.store.read("after")), std::optional<QString>("3"));
    // The late operation did its work when it was let go.
    QCOMPARE(l.inner->inner().entries().contains("new"), first == u"write");
    QCOMPARE(l.inner->inner().entries().contains("old"), first != u"remove");
}

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
