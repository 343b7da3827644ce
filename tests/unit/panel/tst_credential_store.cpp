/*
 * Checks how CredentialStore keeps a sign-in pair in a secure store and the remember switch in the
 * preferences, including what happens when the store refuses an operation. The code under test
 * goes through FlakySecureStore, while the tests seed and inspect its `inner` store directly,
 * which bypasses both the refusals and the read counter. init() gives each test row new folders
 * and an empty store. A refused operation is expected to end as one console line naming the error
 * type, not as an exception for the caller.
 */
#include "panel/credential_store.h"
#include "platform/preferences.h"
#include "support/test_helpers.h"

#include <QTest>

namespace {
const QString rememberKey = QString::fromLatin1(CredentialStore::rememberKey);
const QString emailKey = QString::fromLatin1(CredentialStore::emailKey);
const QString passwordKey = QString::fromLatin1(CredentialStore::passwordKey);

// An in-memory store that refuses single operations on single keys, and counts what it is asked.
class FlakySecureStore final : public SecureStore {
public:
    // The keys and values of these coroutines are taken by value, so each coroutine keeps its own
    // copy if it is suspended; a reference could outlive the caller's string.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the refusal, so a read that fails still shows that the store was asked.
        // The "store broken" row of load() depends on this.
        ++reads;
        failIf(failRead, key);
        auto read = inner.read(key);
        co_return co_await std::move(read);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The refusal comes before the inner store is touched, so a refused write leaves the old
        // value in place.
        failIf(failWrite, key);
        auto write = inner.write(key, value);
        co_await std::move(write);
    }
    QCoro::Task<> remove(QString key) override
    {
        // A refused removal likewise leaves the entry, which is what the keysLeft column counts
        // on.
        failIf(failRemove, key);
        auto remove = inner.remove(key);
        co_await std::move(remove);
    }

    MemorySecureStore inner;
    // Each rule covers one operation and names one key, so a test can let the first of two writes
    // pass and refuse the second.
    QString failRead, failWrite, failRemove; // "*" for every key
    int reads = 0;

private:
    // Thrown inside a coroutine, the error reaches the caller when it awaits the task. The code
    // "AccessDenied" may be logged. The message stands for text that must not be, and its words
    // "secret" and "denied while" are searched for in the console lines.
    static void failIf(const QString& rule, const QString& key)
    {
        if (rule == u"*" || rule == key)
            throw SecureStoreError("AccessDenied", QStringLiteral("denied while handling secret-p4ss"));
    }
};
} // namespace

// Qt Test calls init() and cleanup() around every row, not just every slot, so one row's switch,
// entries and refusal rules never reach the next.
class TestCredentialStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void load_data();
    void load();
    void signInSavesOrForgets_data();
    void signInSavesOrForgets();
    void untickingForgetsThePair();
    void pairFollowsAccountChanges_data();
    void pairFollowsAccountChanges();
    void failuresAreLoggedByTypeOnly_data();
    void failuresAreLoggedByTypeOnly();

private:
    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<FlakySecureStore> store_;
};

void TestCredentialStore::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    store_ = std::make_unique<FlakySecureStore>();
}

void TestCredentialStore::cleanup()
{
    // Taken down in the reverse order of init(): the store first, then the folders.
    store_.reset();
    folders_.reset();
}

void TestCredentialStore::load_data()
{
    // The switch is given as JSON text instead of a bool, so a row can store a value of the wrong
    // type, such as the string "no".
    QTest::addColumn<QString>("rememberJson"); // "" for no stored switch
    QTest::addColumn<QString>("email"); // "-" for no entry
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("failRead");
    QTest::addColumn<bool>("expRemember");
    QTest::addColumn<QString>("expEmail");
    QTest::addColumn<QString>("expPassword");
    // Tells whether the secure store is asked at all. With the switch off it must not be, even if
    // it would only refuse.
    QTest::addColumn<bool>("readsStore");

    QTest::newRow("nothing stored") << ""
                                    << "-"
                                    << "-" << false << true << ""
                                    << "" << true;
    QTest::newRow("switch absent, pair stored") << ""
                                                << "a@b.c"
                                                << "pw" << false << true << "a@b.c"
                                                << "pw" << true;
    // Half a pair is still of use: the e-mail is returned, the password stays empty and
    // hasPassword() is false.
    QTest::newRow("switch on, only e-mail") << "true"
                                            << "a@b.c"
                                            << "-" << false << true << "a@b.c"
                                            << "" << true;
    QTest::newRow("switch off, pair still stored") << "false"
                                                   << "a@b.c"
                                                   << "pw" << false << false << ""
                                                   << "" << false;
    // The refusal is armed here, but with the switch off no read takes place that could run into
    // it.
    QTest::newRow("switch off, store broken") << "false"
                                              << "a@b.c"
                                              << "pw" << true << false << ""
                                              << "" << false;
    QTest::newRow("switch unreadable counts as on") << R"("no")"
                                                    << "a@b.c"
                                                    << "pw" << false << true << "a@b.c"
                                                    << "pw" << true;
    // A refused read does not turn the switch off: remember stays true and both halves come back
    // empty.
    QTest::newRow("store broken") << "true"
                                  << "a@b.c"
                                  << "pw" << true << true << ""
                                  << "" << true;
}

void TestCredentialStore::load()
{
    QFETCH(QString, rememberJson);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, failRead);
    QFETCH(bool, expRemember);
    QFETCH(QString, expEmail);
    QFETCH(QString, expPassword);
    QFETCH(bool, readsStore);

    // The parse result is dereferenced directly, so a cell that is not empty must hold valid JSON.
    if (!rememberJson.isEmpty())
        Preferences::instance().setValue(rememberKey, *json::parse(rememberJson));
    if (email != u"-")
        tst::await(store_->inner.write(emailKey, email));
    if (password != u"-")
        tst::await(store_->inner.write(passwordKey, password));
    if (failRead)
        store_->failRead = QStringLiteral("*");

    // The temporary CredentialStore lasts until the end of the full expression, so it is still
    // there while await() waits for the load.
    const SavedCredentials saved = tst::await(CredentialStore(*store_).load());
    QCOMPARE(saved.remember, expRemember);
    QCOMPARE(saved.email, expEmail);
    QCOMPARE(saved.password, expPassword);
    QCOMPARE(saved.hasPassword(), !expPassword.isEmpty());
    QCOMPARE(store_->reads > 0, readsStore);
}

void TestCredentialStore::signInSavesOrForgets_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember") << true;
    QTest::newRow("do not remember") << false;
}

void TestCredentialStore::signInSavesOrForgets()
{
    QFETCH(bool, remember);
    CredentialStore credentials(*store_);
    // An old pair is in place first, so that saving has something to replace and forgetting has
    // something to remove.
    tst::await(store_->inner.write(emailKey, QStringLiteral("old@b.c")));
    tst::await(store_->inner.write(passwordKey, QStringLiteral("old")));

    tst::await(credentials.onLoginSucceeded(QStringLiteral("new@b.c"), QStringLiteral("n3w pass"), remember));

    QCOMPARE(Preferences::instance().getBool(rememberKey), std::optional<bool>(remember));
    const SavedCredentials saved = tst::await(credentials.load());
    if (remember) {
        QCOMPARE(saved, (SavedCredentials {true, QStringLiteral("new@b.c"), QStringLiteral("n3w pass")}));
    } else {
        QCOMPARE(saved, (SavedCredentials {false, {}, {}}));
        // load() returns an empty pair whenever the switch is off, even with entries left behind,
        // so only a look at the store itself proves that they are gone.
        QVERIFY(store_->inner.entries().isEmpty());
    }
    // The switch survives a new start of the program.
    Preferences::instance().reload();
    // A new CredentialStore is used, so the answer cannot come from anything the first one holds.
    QCOMPARE(tst::await(CredentialStore(*store_).load()).remember, remember);
}

void TestCredentialStore::untickingForgetsThePair()
{
    CredentialStore credentials(*store_);
    tst::await(credentials.onLoginSucceeded(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
    // One entry for the e-mail and one for the password.
    QCOMPARE(store_->inner.entries().size(), 2);

    tst::await(credentials.setRemember(false));
    QVERIFY(store_->inner.entries().isEmpty());
    QCOMPARE(tst::await(credentials.load()), (SavedCredentials {false, {}, {}}));

    // Ticking it again restores nothing; the next sign-in saves the pair again.
    tst::await(credentials.setRemember(true));
    // With the switch on again load() reads the store, so a pair left over from the unticking
    // would show up here.
    QCOMPARE(tst::await(credentials.load()), (SavedCredentials {true, {}, {}}));
    tst::await(credentials.onLoginSucceeded(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
    QCOMPARE(tst::await(credentials.load()), (SavedCredentials {true, QStringLiteral("a@b.c"), QStringLiteral("pw")}));
}

// A stored pair is changed only if its account name belongs to the account being changed. The rows
// go through the names it may be stored under, a foreign account, the switch being off and a
// refused write.
void TestCredentialStore::pairFollowsAccountChanges_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("savedEmail");
    QTest::addColumn<QString>("change"); // "email": old@b.c to new@b.c; "password": to n3w-pass, by the names below
    QTest::addColumn<QString>("failWrite"); // a key whose write fails
    // The list leaves out missing entries, so an empty one means that both account and password
    // are gone.
    QTest::addColumn<QStringList>("entries"); // what is stored afterwards: account, password

    QTest::newRow("new address") << true << "old@b.c"
                                 << "email"
                                 << "" << QStringList({"new@b.c", "pw"});
    QTest::newRow("address in other letters, blanks") << true << " OLD@B.C "
                                                      << "email"
                                                      << "" << QStringList({"new@b.c", "pw"});
    // A pair saved under the username does not depend on the address, so an address change leaves
    // it alone.
    QTest::newRow("address change, pair of the username") << true << "lumeno_user"
                                                          << "email"
                                                          << "" << QStringList({"lumeno_user", "pw"});
    QTest::newRow("address change, another account's pair") << true << "other@b.c"
                                                            << "email"
                                                            << "" << QStringList({"other@b.c", "pw"});
    QTest::newRow("new password, pair of the address") << true << "old@b.c"
                                                       << "password"
                                                       << "" << QStringList({"old@b.c", "n3w-pass"});
    QTest::newRow("new password, pair of the username") << true << "lumeno_user"
                                                        << "password"
                                                        << "" << QStringList({"lumeno_user", "n3w-pass"});
    // A user may have signed in by address, username or system ID. A new password must therefore
    // reach the pair under each of the three, and the name itself stays as it was stored.
    QTest::newRow("new password, pair of the system ID") << true << "1234567"
                                                         << "password"
                                                         << "" << QStringList({"1234567", "n3w-pass"});
    QTest::newRow("new password, another account's pair") << true << "other@b.c"
                                                          << "password"
                                                          << "" << QStringList({"other@b.c", "pw"});
    // Switched off, the store is not read, let alone written.
    QTest::newRow("switched off") << false << "old@b.c"
                                  << "password"
                                  << "" << QStringList({"old@b.c", "pw"});
    // A pair that could not be brought up to date would fail the next sign-in: it goes.
    QTest::newRow("address not written") << true << "old@b.c"
                                         << "email" << QString::fromLatin1(CredentialStore::emailKey) << QStringList();
    // It is not enough to drop the password: the account entry goes with it.
    QTest::newRow("password not written")
        << true << "old@b.c"
        << "password" << QString::fromLatin1(CredentialStore::passwordKey) << QStringList();
}

void TestCredentialStore::pairFollowsAccountChanges()
{
    QFETCH(bool, remember);
    QFETCH(QString, savedEmail);
    QFETCH(QString, change);
    QFETCH(QString, failWrite);
    QFETCH(QStringList, entries);

    Preferences::instance().setBool(rememberKey, remember);
    tst::await(store_->inner.write(emailKey, savedEmail));
    tst::await(store_->inner.write(passwordKey, QStringLiteral("pw")));
    // Only writes are refused. Removals still pass, which is how the pair can disappear in the
    // last two rows.
    store_->failWrite = failWrite;
    CredentialStore credentials(*store_);
    if (change == u"email")
        tst::await(credentials.onEmailChanged(QStringLiteral("old@b.c"), QStringLiteral("new@b.c")));
    else
        tst::await(credentials.onPasswordChanged({"old@b.c", "lumeno_user", "1234567"}, QStringLiteral("n3w-pass")));

    // Read from the inner store and not through load(), which would return nothing for the
    // switched-off row and so hide whether its pair was left untouched.
    QStringList stored;
    if (auto e = tst::await(store_->inner.read(emailKey)))
        stored << *e;
    if (auto p = tst::await(store_->inner.read(passwordKey)))
        stored << *p;
    QCOMPARE(stored, entries);
}

void TestCredentialStore::failuresAreLoggedByTypeOnly_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failingKey");
    QTest::addColumn<QString>("line");
    // These are keys, not values: after a refused write both entries are still there, though the
    // e-mail may already be the new one.
    QTest::addColumn<QStringList>("keysLeft"); // entries left of a stored pair afterwards

    const QStringList both {emailKey, passwordKey};
    QTest::newRow("read") << "load" << emailKey << "[CredentialStore] read failed: AccessDenied" << both;
    // The e-mail can be read here, yet the test expects both halves empty: load() gives no partial
    // result after an error.
    QTest::newRow("read of the password")
        << "load" << passwordKey << "[CredentialStore] read failed: AccessDenied" << both;
    // The e-mail written before the failure stays; the old password is not touched.
    QTest::newRow("second write") << "save" << passwordKey << "[CredentialStore] write failed: AccessDenied" << both;
    // The e-mail is written first, and its failure ends the save, so the password is not tried and
    // just one line is logged.
    QTest::newRow("first write") << "save" << emailKey << "[CredentialStore] write failed: AccessDenied" << both;
    // The password goes first; a failure there leaves the e-mail.
    QTest::newRow("first delete") << "untick" << passwordKey << "[CredentialStore] delete failed: AccessDenied" << both;
    // By the time the e-mail is refused the password has been deleted, so only the e-mail remains.
    // The next row expects the same of a sign-in without remembering.
    QTest::newRow("second delete") << "untick" << emailKey << "[CredentialStore] delete failed: AccessDenied"
                                   << QStringList {emailKey};
    QTest::newRow("delete on a sign-in without remembering")
        << "forget" << emailKey << "[CredentialStore] delete failed: AccessDenied" << QStringList {emailKey};
}

void TestCredentialStore::failuresAreLoggedByTypeOnly()
{
    QFETCH(QString, operation);
    QFETCH(QString, failingKey);
    QFETCH(QString, line);
    QFETCH(QStringList, keysLeft);

    CredentialStore credentials(*store_);
    tst::await(store_->inner.write(emailKey, QStringLiteral("old@b.c")));
    tst::await(store_->inner.write(passwordKey, QStringLiteral("old-secret")));
    // Capturing starts after the seeding, so the lines belong to the one operation under test.
    tst::LogCapture log;

    if (operation == u"load") {
        store_->failRead = failingKey;
        QCOMPARE(tst::await(credentials.load()), (SavedCredentials {true, {}, {}}));
    } else if (operation == u"save") {
        store_->failWrite = failingKey;
        tst::await(credentials.onLoginSucceeded(QStringLiteral("new@b.c"), QStringLiteral("new-secret"), true));
        // If the e-mail is refused, the old address stays. If the password is refused, the new
        // address has already been written and remains.
        QCOMPARE(store_->inner.entries().value(emailKey),
            failingKey == emailKey ? QStringLiteral("old@b.c") : QStringLiteral("new@b.c"));
        // The old password survives in both rows: either the save stopped before reaching it, or
        // its own write was refused.
        QCOMPARE(store_->inner.entries().value(passwordKey), QStringLiteral("old-secret"));
    } else if (operation == u"untick") {
        store_->failRemove = failingKey;
        tst::await(credentials.setRemember(false));
    } else {
        store_->failRemove = failingKey;
        tst::await(credentials.onLoginSucceeded(QStringLiteral("new@b.c"), QStringLiteral("new-secret"), false));
    }

    // Exactly one line is expected, so an operation that went on and failed again, or reported
    // twice, would not pass.
    QCOMPARE(log.lines(), QStringList {line});
    for (const QString& l : log.lines()) {
        // "secret" occurs in the old password, in the new one and in the text of the error, so
        // this catches any of them. The next check catches the error text even with the password
        // cut out.
        QVERIFY(!l.contains(u"secret"));
        QVERIFY(!l.contains(u"denied while"));
    }
    QStringList left = store_->inner.entries().keys();
    left.sort();
    // The order of the keys does not matter, so both lists are sorted. keysLeft is this row's own
    // copy, and sorting it leaves the table as it is.
    keysLeft.sort();
    QCOMPARE(left, keysLeft);
}

QTEST_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
