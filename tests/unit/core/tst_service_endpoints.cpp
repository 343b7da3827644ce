// The one override of the service's endpoints: a loopback origin from the command line or the
// environment, and nothing else.
#include "core/build_settings.h"
#include "core/service_endpoints.h"
#include "support/test_helpers.h"

#include <QTest>

// Goes from parsing to use: first which texts count as a loopback origin, then which source
// supplies the override, and last what the endpoints return with and without one.
class TestServiceEndpoints : public QObject {
    Q_OBJECT

private slots:
    void loopbackOrigins_data();
    void loopbackOrigins();
    void overrideSources_data();
    void overrideSources();
    void everyEndpointFollowsTheLocalOrigin();
    void builtInsWithoutAnOverride();
};

// An accepted origin is a scheme, a literal loopback address and a port, returned in normal form.
// Everything else gives no value, which the check below maps to the empty origin column.
void TestServiceEndpoints::loopbackOrigins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("origin"); // empty: refused

    QTest::newRow("v4") << "http://127.0.0.1:8080"
                        << "http://127.0.0.1:8080";
    // Outer blanks and a lone trailing slash are dropped, so later code can append a path such as
    // /ip without doubling the slash.
    QTest::newRow("v4, slash, blanks") << " http://127.0.0.1:8080/ "
                                       << "http://127.0.0.1:8080";
    QTest::newRow("v4 range") << "http://127.9.8.7:1"
                              << "http://127.9.8.7:1";
    QTest::newRow("v6") << "http://[::1]:9000"
                        << "http://[::1]:9000";
    QTest::newRow("https, upper-case scheme") << "HTTPS://127.0.0.1:8443"
                                              << "https://127.0.0.1:8443";
    QTest::newRow("no port") << "http://127.0.0.1"
                             << "";
    // Names are refused because what they point to depends on name resolution; an address literal
    // states it by itself.
    QTest::newRow("a name, even localhost") << "http://localhost:8080"
                                            << "";
    // Starts like a loopback address but is a host name, so matching on a prefix would wrongly
    // accept it.
    QTest::newRow("a lookalike name") << "http://127.0.0.1.example:8080"
                                      << "";
    QTest::newRow("private address") << "http://192.168.1.2:8080"
                                     << "";
    QTest::newRow("any address") << "http://0.0.0.0:8080"
                                 << "";
    QTest::newRow("v4-mapped public") << "http://[::ffff:203.0.113.7]:80"
                                      << "";
    // An origin has no path, query or user part; these are refused, not cut off.
    QTest::newRow("path") << "http://127.0.0.1:8080/panel"
                          << "";
    QTest::newRow("query") << "http://127.0.0.1:8080/?a=1"
                           << "";
    QTest::newRow("user") << "http://u:p@127.0.0.1:8080"
                          << "";
    QTest::newRow("other scheme") << "ftp://127.0.0.1:21"
                                  << "";
    QTest::newRow("no scheme") << "127.0.0.1:8080"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestServiceEndpoints::loopbackOrigins()
{
    QFETCH(QString, text);
    QFETCH(QString, origin);
    QCOMPARE(ServiceEndpoints::loopbackOrigin(text).value_or(QString()), origin);
}

void TestServiceEndpoints::overrideSources_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("origin"); // empty: none in force
    QTest::addColumn<bool>("logged");

    // The two origins differ just in the port, which shows in the result which source was used.
    const QString a = "http://127.0.0.1:1001";
    const QString b = "http://127.0.0.1:1002";
    QTest::newRow("nothing") << QStringList {"--other"} << ""
                             << "" << false;
    QTest::newRow("argument with =") << QStringList {"--local-origin=" + a} << "" << a << true;
    QTest::newRow("argument and value") << QStringList {"--local-origin", a} << "" << a << true;
    QTest::newRow("environment") << QStringList {} << b << b << true;
    QTest::newRow("argument before environment") << QStringList {"--local-origin=" + a} << b << a << true;
    // With the option repeated, b is given first and a last, and a is taken.
    QTest::newRow("last argument counts")
        << QStringList {"--local-origin=" + b, "--local-origin=" + a} << "" << a << true;
    QTest::newRow("public origin refused") << QStringList {"--local-origin=https://panel.example:443"} << ""
                                           << "" << true;
    // A given argument settles the matter even when it is refused: the valid environment origin is
    // ignored and no override is in force.
    QTest::newRow("refused argument does not fall back to the environment")
        << QStringList {"--local-origin=http://10.0.0.1:80"} << b << "" << true;
    // The option is the last argument, so no value follows it; this must end in a log line and no
    // override.
    QTest::newRow("argument without a value") << QStringList {"--local-origin"} << ""
                                              << "" << true;
}

void TestServiceEndpoints::overrideSources()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, origin);
    QFETCH(bool, logged);
    // Has to exist before the call below, or the lines logged while the override is chosen would
    // be missed.
    tst::LogCapture log;
    const LocalOrigin result = ServiceEndpoints::overrideFrom(arguments, environment);
    QCOMPARE(result.origin.value_or(QString()), origin);
    // Accepted and refused overrides both leave a log line; silence is expected when no override
    // was given at all.
    QCOMPARE(!log.lines().isEmpty(), logged);
}

void TestServiceEndpoints::everyEndpointFollowsTheLocalOrigin()
{
    const LocalOrigin local = ServiceEndpoints::overrideFrom({"--local-origin=http://127.0.0.1:4321/"}, QString());
    // The folders object gets a pointer to the origin. Because local is declared first, it is
    // destroyed last and outlives that use.
    tst::TempFolders folders({.localOrigin = &local});
    QCOMPARE(ServiceEndpoints::localOrigin(), local.origin);
    QCOMPARE(ServiceEndpoints::panelOrigin(), QStringLiteral("http://127.0.0.1:4321"));
    // The built-in addresses must be replaced, not extended: the list holds the local address and
    // nothing else, so no request goes out to a public host.
    QCOMPARE(ServiceEndpoints::remoteConfigUrls(), QStringList {"http://127.0.0.1:4321/config.json"});
    QCOMPARE(ServiceEndpoints::rulesMirror(), QUrl("http://127.0.0.1:4321"));
    QCOMPARE(ServiceEndpoints::exitEchoUrls(), QStringList {"http://127.0.0.1:4321/ip"});
}

void TestServiceEndpoints::builtInsWithoutAnOverride()
{
    // Set up without a local origin, so the built-in values apply.
    tst::TempFolders folders;
    QCOMPARE(ServiceEndpoints::localOrigin(), std::nullopt);
    QCOMPARE(ServiceEndpoints::panelOrigin(), buildsettings::panelOrigin);
    QCOMPARE(ServiceEndpoints::rulesMirror(), QUrl("https://" + buildsettings::rulesHost));
    const QStringList echo = ServiceEndpoints::exitEchoUrls();
    // The count is checked first, since the loop below would pass on an empty list without testing
    // anything.
    QCOMPARE(echo.size(), 4);
    for (const QString& url : echo)
        QVERIFY2(url.startsWith("https://"), qPrintable(url));
}

QTEST_MAIN(TestServiceEndpoints)
#include "tst_service_endpoints.moc"
