// The system proxy's `reg` command lines, run through wine's reg.exe in the build's wine prefix
// and read back with `reg query`: the quoting of the key path and the values is proved on a real
// registry. Runs inside xvfb-run with the prefix made by the "wine_prefix" test; the wine program
// and the prefix come from QUORVI_WINE and QUORVI_WINE_PREFIX.

#include "engine/port_finder.h"
#include "platform/process_runner.h"
#include "platform/reg_system_proxy.h"
#include "platform/system_proxy_commands.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {

// Value name -> "<type> <data>", as `reg query` prints them.
using RegValues = QMap<QString, QString>;

QStringList lines(const RegValues& values)
{
    QStringList out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out << it.key() + u' ' + it.value();
    return out;
}

// Runs each program the engine asks for under wine (as wine's own program of that name) and
// records the argument lists exactly as the engine gave them.
class WineRunner final : public ProcessRunner {
public:
    WineRunner(QString wine, QString prefix)
        : wine_(std::move(wine))
        , prefix_(std::move(prefix))
    {
    }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options = {}) override
    {
        calls_ << (QStringList {program} + arguments);
        options.environment = environment();
        auto inner = real_.run(wine_, QStringList {program} + arguments, std::move(options));
        co_return co_await std::move(inner);
    }

    QCoro::Task<std::unique_ptr<ChildProcess>> start(QString program, QStringList, RunOptions) override
    {
        throw ProcessStartError(QStringLiteral("not started under wine: ") + program);
        co_return std::unique_ptr<ChildProcess>();
    }

    // Outside the engine: the test's own reads and resets, and the prefix's wine server.
    ProcessResult runDirect(const QStringList& arguments) { return runInPrefix(wine_, arguments); }
    ProcessResult wineServer(const QStringList& arguments)
    {
        return runInPrefix(QFileInfo(wine_).dir().filePath(QStringLiteral("wineserver")), arguments);
    }

    const QList<QStringList>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    ProcessResult runInPrefix(const QString& program, const QStringList& arguments)
    {
        RunOptions options;
        options.environment = environment();
        return tst::await(real_.run(program, arguments, options), 120000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINEPREFIX"), prefix_);
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        return env;
    }

    QString wine_;
    QString prefix_;
    QProcessRunner real_;
    QList<QStringList> calls_;
};

const QStringList valueNames {
    QStringLiteral("ProxyServer"), QStringLiteral("ProxyEnable"), QStringLiteral("ProxyOverride")};

} // namespace

class TestWineSystemProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void switchOn_data();
    void switchOn();
    void switchOff();

private:
    // The values of the Internet Settings key (its own, not its subkeys'), or of one value.
    RegValues query(const QString& value = {});
    QStringList regAdd(const QString& name, const QString& type, const QString& data) const;

    std::unique_ptr<WineRunner> wine_;
};

void TestWineSystemProxy::initTestCase()
{
    const QString wine = qEnvironmentVariable("QUORVI_WINE");
    const QString prefix = qEnvironmentVariable("QUORVI_WINE_PREFIX");
    if (wine.isEmpty() || prefix.isEmpty())
        QSKIP("QUORVI_WINE and QUORVI_WINE_PREFIX are not set");
    wine_ = std::make_unique<WineRunner>(wine, prefix);
    // A wine server of this prefix left from an earlier run may belong to another display.
    wine_->wineServer({QStringLiteral("-k")});
}

void TestWineSystemProxy::cleanupTestCase()
{
    if (!wine_)
        return;
    // Leaves the prefix as the other wine tests expect it: the proxy values gone, the server ended.
    for (const QString& name : valueNames)
        wine_->runDirect({QStringLiteral("reg"), QStringLiteral("delete"), wincmd::internetSettingsKey(),
            QStringLiteral("/v"), name, QStringLiteral("/f")});
    wine_->wineServer({QStringLiteral("-w")});
}

void TestWineSystemProxy::init()
{
    // Nothing of an earlier run may pass for a value the engine wrote. A value that is not there
    // makes `reg delete` fail, which is fine.
    for (const QString& name : valueNames)
        wine_->runDirect({QStringLiteral("reg"), QStringLiteral("delete"), wincmd::internetSettingsKey(),
            QStringLiteral("/v"), name, QStringLiteral("/f")});
    const RegValues left = query();
    for (const QString& name : valueNames)
        QVERIFY2(!left.contains(name), qPrintable(name));
    wine_->clearCalls();
}

RegValues TestWineSystemProxy::query(const QString& value)
{
    QStringList arguments {QStringLiteral("reg"), QStringLiteral("query"), wincmd::internetSettingsKey()};
    if (!value.isEmpty())
        arguments << QStringLiteral("/v") << value;
    const ProcessResult result = wine_->runDirect(arguments);
    RegValues values;
    if (!result.succeeded())
        return values;
    // "    <name>    <type>    <data>" under the key's own line; subkeys are lines of their own.
    static const QRegularExpression columns(QStringLiteral(" {4}"));
    for (QString line : result.standardOutput.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.startsWith(QStringLiteral("    ")))
            continue;
        const QStringList parts = line.mid(4).split(columns);
        if (parts.size() < 2)
            continue;
        values.insert(parts[0], (QStringList {parts[1]} + parts.mid(2)).join(u' '));
    }
    return values;
}

QStringList TestWineSystemProxy::regAdd(const QString& name, const QString& type, const QString& data) const
{
    return {QStringLiteral("reg"), QStringLiteral("add"),
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"), QStringLiteral("/v"),
        name, QStringLiteral("/t"), type, QStringLiteral("/d"), data, QStringLiteral("/f")};
}

void TestWineSystemProxy::switchOn_data()
{
    QTest::addColumn<int>("port");
    // The HTTP port the engine takes when 10808 is its SOCKS port, and the highest it may take.
    QTest::newRow("engine's HTTP port") << PortFinder::findAvailablePort(10809);
    QTest::newRow("highest port") << 65534;
}

void TestWineSystemProxy::switchOn()
{
    QFETCH(int, port);
    const RegValues before = query();
    RegSystemProxy proxy(*wine_);
    tst::await(proxy.setProxy(true, port), 120000);

    const QString server = QStringLiteral("127.0.0.1:") + QString::number(port);
    QCOMPARE(wine_->calls(),
        QList<QStringList>({regAdd(QStringLiteral("ProxyServer"), QStringLiteral("REG_SZ"), server),
            regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1"))}));

    QCOMPARE(lines(query(QStringLiteral("ProxyServer"))), QStringList {"ProxyServer REG_SZ " + server});
    QCOMPARE(lines(query(QStringLiteral("ProxyEnable"))), QStringList {"ProxyEnable REG_DWORD 0x1"});
    // Those two values and nothing else: no bypass list, no other value changed.
    RegValues expected = before;
    expected.insert(QStringLiteral("ProxyServer"), "REG_SZ " + server);
    expected.insert(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD 0x1"));
    const RegValues after = query();
    QCOMPARE(lines(after), lines(expected));
    QVERIFY(!after.contains(QStringLiteral("ProxyOverride")));
}

void TestWineSystemProxy::switchOff()
{
    const int port = PortFinder::findAvailablePort(10809);
    const QString server = QStringLiteral("127.0.0.1:") + QString::number(port);
    RegSystemProxy proxy(*wine_);
    tst::await(proxy.setProxy(true, port), 120000);
    const RegValues on = query();
    wine_->clearCalls();

    tst::await(proxy.setProxy(false, port), 120000);
    QCOMPARE(wine_->calls(),
        QList<QStringList>({regAdd(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("0"))}));
    QCOMPARE(lines(query(QStringLiteral("ProxyEnable"))), QStringList {"ProxyEnable REG_DWORD 0x0"});
    // The server value stays as it was; nothing else changes.
    QCOMPARE(lines(query(QStringLiteral("ProxyServer"))), QStringList {"ProxyServer REG_SZ " + server});
    RegValues expected = on;
    expected.insert(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD 0x0"));
    const RegValues after = query();
    QCOMPARE(lines(after), lines(expected));
    QVERIFY(!after.contains(QStringLiteral("ProxyOverride")));
}

QTEST_GUILESS_MAIN(TestWineSystemProxy)
#include "wine_system_proxy.moc"
