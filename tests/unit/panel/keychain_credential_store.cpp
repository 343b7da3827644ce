// Saved credentials through the real system keychain. Run by tests.cmake inside its own D-Bus
// session with a fresh, unlocked gnome-keyring in a temporary home.
#include "panel/credential_store.h"
#include "platform/preferences.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QTest>

class TestKeychainCredentialStore : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughTheKeychain();
};

void TestKeychainCredentialStore::roundTripThroughTheKeychain()
{
    tst::TempFolders folders;
    KeychainSecureStore keychain(
        QStringLiteral("QuorviCloud keychain test %1").arg(QCoreApplication::applicationPid()));
    CredentialStore credentials(keychain);
    tst::LogCapture log;

    QCOMPARE(tst::await(credentials.load()), (SavedCredentials {true, {}, {}}));

    tst::await(credentials.onLoginSucceeded(QStringLiteral("user@example.com"), QStringLiteral("pä55 wörd ✓"), true));
    QCOMPARE(tst::await(credentials.load()),
        (SavedCredentials {true, QStringLiteral("user@example.com"), QStringLiteral("pä55 wörd ✓")}));
    // Nothing of it went to the preferences file.
    QVERIFY(!tst::readFile(Preferences::instance().filePath()).contains("user@example.com"));

    tst::await(credentials.setRemember(false));
    QCOMPARE(tst::await(keychain.read(QString::fromLatin1(CredentialStore::emailKey))), std::nullopt);
    QCOMPARE(tst::await(keychain.read(QString::fromLatin1(CredentialStore::passwordKey))), std::nullopt);
    tst::await(credentials.setRemember(true));
    QCOMPARE(tst::await(credentials.load()), (SavedCredentials {true, {}, {}}));
    // Deleting entries that are gone is no failure.
    tst::await(credentials.clear());
    QCOMPARE(log.lines(), QStringList());
}

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "keychain_credential_store.moc"
