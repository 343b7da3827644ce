#include "panel/user_agent_utils.h"
#include "platform/os_name.h"

#include <QTest>

class TestUserAgent : public QObject {
    Q_OBJECT

private slots:
    void namesTheOperatingSystem()
    {
#if defined(Q_OS_WIN)
        QCOMPARE(UserAgentUtils::userAgent(), QStringLiteral("Velor/1.0 (Windows)"));
#elif defined(Q_OS_LINUX)
        QCOMPARE(UserAgentUtils::userAgent(), QStringLiteral("Velor/1.0 (Linux)"));
#endif
        QCOMPARE(QString::fromLatin1(platform::osName()), QString::fromLatin1(platform::osName()).toLower());
    }
};

QTEST_GUILESS_MAIN(TestUserAgent)
#include "tst_user_agent.moc"
