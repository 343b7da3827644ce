#include "engine/connection_log.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTest>

class TestConnectionLog : public QObject {
    Q_OBJECT

private slots:
    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("uuid in either case") << "user B831381D-6324-4d53-ad4f-8cda48b30811 refused"
                                             << "user [id] refused";
        QTest::newRow("bearer token") << "Authorization: Bearer  abc.def ok"
                                      << "Authorization: bearer [redacted] ok";
        QTest::newRow("password swallows the rest of the query") << "GET /x?password=a&b=c d"
                                                                 << "GET /x?password=[redacted] d";
        QTest::newRow("key ending a longer name") << "xuuid=1 auth_data=zz"
                                                  << "xuuid=[redacted] auth_data=[redacted]";
        QTest::newRow("reality and wireguard keys") << "pbk=K sid=ab publicKey=P shortId=s privateKey=A secret_key=B"
                                                    << "pbk=[redacted] sid=[redacted] publicKey=[redacted] "
                                                       "shortId=[redacted] privateKey=[redacted] secret_key=[redacted]";
        QTest::newRow("query token") << "https://p.example/api/v1/client/subscribe?token=abc failed"
                                     << "https://p.example/api/v1/client/subscribe?token=[redacted] failed";
        QTest::newRow("path tokens")
            << "https://p.example/s/f00dcafe1 and /api/v1/client/subscribe/abc123 and /sub/x"
            << "https://p.example/s/[redacted] and /api/v1/client/subscribe/[redacted] and /sub/[redacted]";
        QTest::newRow("bare 32-digit token") << "token 4f3c2b1a0e9d8c7b6a5f4e3d2c1b0a99 expired"
                                             << "token [redacted] expired";
        QTest::newRow("JSON members") << "{\"password\":\"p\\\"w\",\"secretKey\": "
                                         "\"k\",\"users\":[{\"id\":\"x-y\"}],\"obfs-password\":\"o\",\"server\":\"h\"}"
                                      << "{\"password\":\"[redacted]\",\"secretKey\":\"[redacted]\",\"users\":[{\"id\":"
                                         "\"[redacted]\"}],\"obfs-password\":\"[redacted]\",\"server\":\"h\"}";
        QTest::newRow("line breaks") << "first\r\nsecond\n\nthird\rfourth"
                                     << "first second third fourth";
        QTest::newRow("plain failure stays") << "Xray connect returned false"
                                             << "Xray connect returned false";
    }

    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(connectionlog::redact(text), logged);
    }

    // Lines appear in call order, each with the local time to the millisecond.
    void linesInOrder()
    {
        tst::TempFolders folders;
        tst::ClockOverride clock(1714555805123);
        const QString stamp
            = QDateTime::fromMSecsSinceEpoch(1714555805123).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        tst::await(
            logConnectError(QStringLiteral("xray.exe not found beside the app, in data\\xray-bin, or in app support")));
        clock.advance(1);
        const QString stamp2
            = QDateTime::fromMSecsSinceEpoch(1714555805124).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        tst::await(logConnectError(QStringLiteral("Xray connect returned false\r\nagain")));
        QCOMPARE(connectionlog::path(), QDir(folders.appSupport()).filePath(QStringLiteral("velor.log")));
        QCOMPARE(QString::fromUtf8(tst::readFile(connectionlog::path())),
            u'[' + stamp
                + QStringLiteral("] xray.exe not found beside the app, in data\\xray-bin, or in app support\n[")
                + stamp2 + QStringLiteral("] Xray connect returned false again\n"));
    }

    // The line goes at the end of the file that is there: what an earlier run left, a cut-off last
    // line included, stays byte for byte, and a reader that has the file open sees the new line.
    void appendsInPlace()
    {
        tst::TempFolders folders;
        tst::ClockOverride clock(1714555805123);
        const QByteArray earlier = "[2024-05-01T10:00:00.000] first\n[2024-05-01T10:00:01.0";
        {
            QFile file(connectionlog::path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        QFile reader(connectionlog::path());
        QVERIFY(reader.open(QIODevice::ReadOnly));
        tst::await(logConnectError(QStringLiteral("second")));
        const QByteArray seen = reader.readAll();
        QVERIFY2(seen.startsWith(earlier) && seen.endsWith("] second\n"), seen.constData());
        QCOMPARE(tst::readFile(connectionlog::path()), seen);
    }

    void failuresAreSwallowed()
    {
        tst::TempFolders folders;
        QVERIFY(QDir().mkpath(connectionlog::path())); // a folder where the file should be
        tst::await(logConnectError(QStringLiteral("lost")));
        QVERIFY(QFileInfo(connectionlog::path()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestConnectionLog)
#include "tst_connection_log.moc"
