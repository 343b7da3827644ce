// Which ways of writing a co_await the compiler gets right. Every case counts the lives of a small
// type: each object it builds must be destroyed exactly once. The cases that GCC 12 gets wrong are
// expected failures there; the rule in docs/conventions.md is written from this file.

#include "support/test_helpers.h"

#include <QCoroTimer>
#include <QProcess>
#include <QTest>

#include <functional>
#include <set>
#include <vector>

using namespace std::chrono_literals;

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define QUORVI_GCC12 1
#endif

namespace {

struct Lives {
    std::set<const void*> alive;
    int built = 0;
    int destroyed = 0;
    // Destructions of an object that is not alive: a second destruction, or one of an object
    // that was copied as bytes and never built.
    int unmatched = 0;
    // Values the cases read back wrong (QCOMPARE cannot be used inside a coroutine).
    int wrong = 0;
};
Lives lives;

struct Counted {
    Counted() { born(); }
    Counted(const Counted&) { born(); }
    Counted(Counted&&) noexcept { born(); }
    Counted& operator=(const Counted&) = default;
    ~Counted()
    {
        ++lives.destroyed;
        if (!lives.alive.erase(this))
            ++lives.unmatched;
    }
    int one() const { return 1; }

private:
    void born()
    {
        ++lives.built;
        lives.alive.insert(this);
    }
};

Counted make()
{
    return Counted();
}

QCoro::Task<int> take(Counted c)
{
    co_await QCoro::sleepFor(1ms);
    co_return c.one();
}
QCoro::Task<int> takeRef(const Counted& c)
{
    co_return c.one();
}
// An aggregate with a member that has a destructor (as PageTransition holds a QEasingCurve).
struct Settings {
    Counted counted;
    int n = 1;
};
QCoro::Task<int> takeSettings(Settings settings)
{
    co_await QCoro::sleepFor(1ms);
    co_return settings.counted.one();
}
QCoro::Task<QString> takeText(QString text)
{
    co_await QCoro::sleepFor(1ms);
    co_return text;
}
QCoro::Task<Counted> give()
{
    co_await QCoro::sleepFor(1ms);
    co_return Counted();
}
QCoro::Task<std::vector<int>> giveList()
{
    co_await QCoro::sleepFor(1ms);
    co_return std::vector<int> {1, 2};
}
QCoro::Task<int> passOn(QCoro::Task<int> task)
{
    co_return co_await std::move(task);
}

// The if cases are plain functions: GCC 12 builds the same code in a lambda without the fault.
QCoro::Task<> leaveWhenOne()
{
    if (co_await take(Counted()) == 1)
        co_return;
}

QCoro::Task<> leaveOnNamedTask()
{
    auto task = take(Counted());
    if (co_await std::move(task) == 1)
        co_return;
}

QCoro::Task<> leaveOnBoundValue()
{
    const int v = co_await take(Counted());
    if (v == 1)
        co_return;
}

QCoro::Task<> leaveOnDeclaration()
{
    if (const int v = co_await take(Counted()); v == 1)
        co_return;
}

QCoro::Task<> branchWithStatement()
{
    int n = 0;
    if (co_await take(Counted()) == 1)
        n = 1;
    lives.wrong += n != 1;
}

using Case = std::function<QCoro::Task<>(bool)>;

} // namespace

Q_DECLARE_METATYPE(Case)

class TestCoroutineTemporaries : public QObject {
    Q_OBJECT

private slots:
    void safe_data();
    void safe();
    void doubleDestruction_data();
    void doubleDestruction();
    void awaitInIfCondition();
    void awaitInIfConditionChild();

private:
    static void runAndCount(const Case& run);
};

void TestCoroutineTemporaries::runAndCount(const Case& run)
{
    lives = Lives();
    tst::await(run(true));
    // Frames of finished tasks go when their Task objects do; give the loop a turn for timers.
    QTest::qWait(20);
}

void TestCoroutineTemporaries::safe_data()
{
    QTest::addColumn<Case>("run");
    // Each row is written the way the code base may write it.
    QTest::newRow("argument temporary") << Case([](bool) -> QCoro::Task<> { co_await take(Counted()); });
    QTest::newRow("argument from a call") << Case([](bool) -> QCoro::Task<> { co_await take(make()); });
    QTest::newRow("temporary bound to a reference") << Case([](bool) -> QCoro::Task<> { co_await takeRef(Counted()); });
    QTest::newRow("text built in the argument") << Case([](bool) -> QCoro::Task<> {
        const QString t = co_await takeText(QStringLiteral("a") + QString::number(5));
        lives.wrong += t != QStringLiteral("a5");
    });
    QTest::newRow("two awaits in one expression") << Case([](bool) -> QCoro::Task<> {
        const int v = co_await take(Counted()) + co_await take(make());
        lives.wrong += v != 2;
    });
    QTest::newRow("task passed to a task") << Case([](bool) -> QCoro::Task<> { co_await passOn(take(Counted())); });
    QTest::newRow("member of the awaited value")
        << Case([](bool) -> QCoro::Task<> { lives.wrong += (co_await give()).one() != 1; });
    QTest::newRow("co_return co_await") << Case([](bool) -> QCoro::Task<> {
        co_await [](Counted c) -> QCoro::Task<int> { co_return co_await take(c); }(Counted());
    });
    QTest::newRow("right of &&") << Case([](bool flag) -> QCoro::Task<> {
        const bool b = flag && co_await take(Counted()) == 1;
        lives.wrong += !b;
    });
    QTest::newRow("while condition") << Case([](bool) -> QCoro::Task<> {
        int n = 0;
        while (co_await take(Counted()) == 1 && n < 2)
            ++n;
        lives.wrong += n != 2;
    });
    QTest::newRow("range of a for") << Case([](bool) -> QCoro::Task<> {
        int sum = 0;
        for (int x : co_await giveList())
            sum += x;
        lives.wrong += sum != 3;
    });
    QTest::newRow("if on a named task") << Case([](bool) { return leaveOnNamedTask(); });
    QTest::newRow("if on a bound value") << Case([](bool) { return leaveOnBoundValue(); });
    QTest::newRow("if with a declaration") << Case([](bool) { return leaveOnDeclaration(); });
    QTest::newRow("if whose branch is a statement") << Case([](bool) { return branchWithStatement(); });
    QTest::newRow("lambda without captures") << Case([](bool) -> QCoro::Task<> {
        co_await [](Counted c) -> QCoro::Task<int> {
            co_await QCoro::sleepFor(1ms);
            co_return c.one();
        }(Counted());
    });
    QTest::newRow("capturing lambda held in a variable") << Case([](bool) -> QCoro::Task<> {
        auto work = [c = Counted()]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(1ms);
            co_return c.one();
        };
        co_await work();
    });
    QTest::newRow("conditional value in a statement of its own") << Case([](bool flag) -> QCoro::Task<> {
        Counted c = flag ? Counted() : make();
        co_await take(std::move(c));
    });
}

void TestCoroutineTemporaries::safe()
{
    QFETCH(Case, run);
    runAndCount(run);
    QCOMPARE(lives.wrong, 0);
    QCOMPARE(lives.unmatched, 0);
    QCOMPARE(lives.destroyed, lives.built);
    QVERIFY(lives.alive.empty());
}

void TestCoroutineTemporaries::doubleDestruction_data()
{
    QTest::addColumn<Case>("run");
    // A ?: that yields an object inside the awaited expression: GCC 12 destroys one object more
    // than it built.
    QTest::newRow("?: of temporaries in the operand")
        << Case([](bool flag) -> QCoro::Task<> { co_await take(flag ? Counted() : make()); });
    QTest::newRow("?: of a local and a temporary in the operand") << Case([](bool flag) -> QCoro::Task<> {
        Counted local;
        co_await take(flag ? local : Counted());
    });
    // An aggregate built with braces as an argument inside the awaited expression.
    QTest::newRow("braced aggregate in the operand")
        << Case([](bool) -> QCoro::Task<> { co_await takeSettings(Settings {}); });
    // A lambda with captures, made and awaited in one expression: its captures are destroyed twice.
    QTest::newRow("capturing lambda awaited where it is made") << Case([](bool) -> QCoro::Task<> {
        co_await [c = Counted()]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(1ms);
            co_return c.one();
        }();
    });
}

void TestCoroutineTemporaries::doubleDestruction()
{
    QFETCH(Case, run);
    runAndCount(run);
#ifdef QUORVI_GCC12
    QEXPECT_FAIL("", "GCC 12 destroys an object of this expression twice", Continue);
#endif
    QCOMPARE(lives.destroyed, lives.built);
}

// `if (co_await f())` where f() gives a task (or any awaitable) as a temporary and the branch is
// empty or leaves the function (co_return, throw): the resumed coroutine crashes under GCC 12.
// Run in a child process, since it takes the process down.
void TestCoroutineTemporaries::awaitInIfCondition()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVI_COROUTINE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("awaitInIfConditionChild")});
    QVERIFY(child.waitForFinished(30000));
#ifdef QUORVI_GCC12
    QEXPECT_FAIL("", "GCC 12 crashes after resuming an await in an if condition", Continue);
#endif
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
}

void TestCoroutineTemporaries::awaitInIfConditionChild()
{
    if (qEnvironmentVariableIsEmpty("QUORVI_COROUTINE_CHILD"))
        QSKIP("runs as the child of awaitInIfCondition");
    tst::await(leaveWhenOne());
}

QTEST_GUILESS_MAIN(TestCoroutineTemporaries)
#include "tst_coroutine_temporaries.moc"
