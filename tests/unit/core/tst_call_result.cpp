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
    co_return 0;
}

QCoro::Task<> doneOrFailing(std::exception_ptr failure)
{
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
    void namedCallIsLoggedWithItsName();
};

void TestCallResult::valueIsHandedOnAndNothingLogged()
{
    tst::LogCapture log;
    CallResult<int> result = tst::await(settle(QStringLiteral("[Test]"), giving(7)));
    QVERIFY(result.ok());
    QCOMPARE(*result, 7);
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
    QCOMPARE(result.failure().error(), thrown);
    if (isError)
        QCOMPARE(result.failure().as<Error>()->message(), m);
    QCOMPARE(result.failure().logText(), failureLogText(thrown));
}

void TestCallResult::callWithoutValue()
{
    tst::LogCapture log;
    QVERIFY(tst::await(settle(QStringLiteral("[Test]"), doneOrFailing(nullptr))).ok());
    QVERIFY(log.lines().isEmpty());

    const auto failed = tst::await(
        settle(QStringLiteral("[Test]"), doneOrFailing(std::make_exception_ptr(TimeoutError(QStringLiteral("late"))))));
    QVERIFY(failed.failed());
    QVERIFY(failed.failure().is<TimeoutError>());
    QCOMPARE(log.lines().size(), 1);
}

void TestCallResult::namedCallIsLoggedWithItsName()
{
    tst::LogCapture log;
    QCOMPARE(*tst::await(settleAs(QStringLiteral("[Test]"), QStringLiteral("Order list"), giving(3))), 3);
    QVERIFY(log.lines().isEmpty());
    const auto failed = tst::await(settleAs(QStringLiteral("[Test]"), QStringLiteral("Order list"),
        failingWith(std::make_exception_ptr(NetworkError(NetworkError::Kind::socket, QStringLiteral("refused"))))));
    QVERIFY(failed.failure().is<NetworkError>());
    QCOMPARE(log.lines(), QStringList {QStringLiteral("[Test] Order list: SocketException: refused")});
}

QTEST_MAIN(TestCallResult)
#include "tst_call_result.moc"
