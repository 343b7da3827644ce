/*
 * Checks how the interface language follows from the stored choice and the system locale, how a
 * choice is written and read back, and how a change reaches widgets that are already built. A
 * change made by setCode is visible in the controller at once, but widgets get it only when the
 * event loop runs, so tests call settle() before they read texts from them. The choice, the
 * preferences and the replaced system locale outlive a single test. Init therefore loads from an
 * empty store, and cleanup undoes all of them before the folders go.
 */
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "platform/preferences.h"
#include "support/test_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Taken from the controller instead of being spelled out, so the tests touch the very entry it
// reads and writes.
const QString key = QString::fromLatin1(LocaleController::preferenceKey);

// Sets its texts when built and again on every language change, as screens do.
class TextWidget : public QWidget {
public:
    explicit TextWidget(QWidget* parent = nullptr)
        : QWidget(parent)
        , label_(new QLabel(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_);
        // Must come after label_ is built, because it writes the text into it.
        retranslate();
    }
    QString text() const { return label_->text(); }
    // Counts delivered events, not changed texts, so a test can tell one delivery from two. The
    // text set by the constructor is not counted.
    int languageChanges = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            retranslate();
        }
        // The base class gets every change event, the language change included, because it has its
        // own work to do for them.
        QWidget::changeEvent(event);
    }

private:
    void retranslate() { label_->setText(l10n::tr(u"保存")); }
    QLabel* label_;
};

// Lets the posted rebuild run.
void settle()
{
    // The second pass takes what handlers of the first one may have posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestLocaleController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void interfaceLanguage_data();
    void interfaceLanguage();
    void loadReadsTheStoredChoice_data();
    void loadReadsTheStoredChoice();
    void setCodeStoresAsGiven_data();
    void setCodeStoresAsGiven();
    void failingStoreStillSwitches();
    void notifierTellsOnlyRealChanges();
    void uiLocaleFollowsTheLanguage();
    void languageChangeReachesEveryWidgetOnce();
    void rebuildWithoutWindowsDoesNothing();
    void systemLanguageFromEnvironment();

private:
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestLocaleController::init()
{
    // The new folders come before the load, which would otherwise not start from an empty store.
    folders_ = std::make_unique<tst::TempFolders>();
    tst::await(LocaleController::load()); // nothing stored: follow the system
}

void TestLocaleController::cleanup()
{
    // The test with the failing store leaves this switched on. It is lifted before setCode below,
    // which has to change the store again.
    Preferences::instance().failWritesForTesting(false);
    tst::await(LocaleController::setCode(QString()));
    tst::TempFolders::current().systemLocale() = std::nullopt;
    // Runs the rebuild that setCode may have queued. Left waiting, it could reach the widgets of
    // the next test and raise their counters.
    settle();
    folders_.reset();
}

void TestLocaleController::interfaceLanguage_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("zh");

    QTest::newRow("system Chinese, Taiwan") << ""
                                            << "zh_TW" << true;
    QTest::newRow("system Chinese, traditional script") << ""
                                                        << "zh_Hant_HK" << true;
    QTest::newRow("system Chinese, mainland") << ""
                                              << "zh_CN" << true;
    QTest::newRow("system English") << ""
                                    << "en_GB" << false;
    QTest::newRow("system French") << ""
                                   << "fr_FR" << false;
    QTest::newRow("system Japanese") << ""
                                     << "ja_JP" << false;
    // A valid choice outranks the system in both directions, as this row and the next one show.
    QTest::newRow("chosen English beats a Chinese system") << "en"
                                                           << "zh_CN" << false;
    QTest::newRow("chosen Chinese beats a French system") << "zh"
                                                          << "fr_FR" << true;
    // A code that is neither zh nor en counts as no choice, so zh_TW decides and the result is
    // Chinese, not the English that a French system would give.
    QTest::newRow("unknown code follows the system") << "fr"
                                                     << "zh_TW" << true;
}

void TestLocaleController::interfaceLanguage()
{
    QFETCH(QString, chosen);
    QFETCH(QString, system);
    QFETCH(bool, zh);

    tst::TempFolders::current().systemLocale() = QLocale(system);
    tst::await(LocaleController::setCode(chosen));
    QCOMPARE(LocaleController::isZh(), zh);
    // Asked separately from isZh(): the one reports the decision, the other shows that the texts
    // follow it.
    QCOMPARE(l10n::tr(u"保存"), zh ? QStringLiteral("保存") : QStringLiteral("Save"));
}

void TestLocaleController::loadReadsTheStoredChoice_data()
{
    QTest::addColumn<QString>("storedJson"); // empty: nothing stored
    QTest::addColumn<QString>("code");

    // The inner quotes belong to the JSON, so this row stores a text. The row with a bare 5 stores
    // a number.
    QTest::newRow("zh") << R"("zh")"
                        << "zh";
    QTest::newRow("en") << R"("en")"
                        << "en";
    QTest::newRow("other language") << R"("fr")"
                                    << "";
    // The match is exact: neither ZH nor zh_CN is taken as zh, although a system locale of zh_CN
    // does count as Chinese.
    QTest::newRow("case matters") << R"("ZH")"
                                  << "";
    QTest::newRow("with a region") << R"("zh_CN")"
                                   << "";
    QTest::newRow("not a text") << "5"
                                << "";
    QTest::newRow("nothing stored") << ""
                                    << "";
}

void TestLocaleController::loadReadsTheStoredChoice()
{
    QFETCH(QString, storedJson);
    QFETCH(QString, code);

    // Rows that expect an empty code would still read en if load kept the old choice whenever it
    // found nothing usable.
    tst::await(LocaleController::setCode(QStringLiteral("en"))); // a choice held before the load
    // The setCode above has stored en, so "nothing stored" needs a remove. The other rows are
    // written past the controller, since setCode takes a text and could not store the number 5.
    // Their JSON must be valid, because the parse result is used without a check.
    if (storedJson.isEmpty())
        QVERIFY(Preferences::instance().remove(key));
    else
        QVERIFY(Preferences::instance().setValue(key, *json::parse(storedJson)));
    Preferences::instance().reload(); // read back from the file

    tst::await(LocaleController::load());
    QCOMPARE(LocaleController::code(), code);
    // No choice is an empty optional in the notifier but an empty text in code(). The two must
    // agree.
    QCOMPARE(LocaleController::notifier().value().has_value(), !code.isEmpty());
}

void TestLocaleController::setCodeStoresAsGiven_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("held");

    QTest::newRow("zh") << "zh"
                        << "zh";
    QTest::newRow("en") << "en"
                        << "en";
    // What is stored and what is held may differ: the store keeps fr as given, while code() stays
    // empty.
    QTest::newRow("fr is stored but follows the system") << "fr"
                                                         << "";
}

void TestLocaleController::setCodeStoresAsGiven()
{
    QFETCH(QString, code);
    QFETCH(QString, held);

    tst::await(LocaleController::setCode(code));
    QCOMPARE(LocaleController::code(), held);
    Preferences::instance().reload(); // read back from the file
    // Compared with the code as given, not with the held one, so the fr row expects fr here.
    QCOMPARE(Preferences::instance().getString(key), std::optional<QString>(code));

    // The next start gives the same choice.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // Written past the controller, which holds zh at this point. For en and fr the load has to
    // change the held choice, so a load that did nothing would fail.
    QVERIFY(Preferences::instance().setString(key, code));
    tst::await(LocaleController::load());
    QCOMPARE(LocaleController::code(), held);

    // An empty code removes the stored one.
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(LocaleController::code(), QString());
    Preferences::instance().reload();
    // The entry itself must be gone. An empty text left in its place would still count as
    // contained.
    QVERIFY(!Preferences::instance().contains(key));
}

void TestLocaleController::failingStoreStillSwitches()
{
    // With a Chinese system the window starts in Chinese, so the switch to English can be seen in
    // its text.
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::Chinese, QLocale::China);
    TextWidget window;
    window.show();
    QCOMPARE(window.text(), QStringLiteral("保存"));

    Preferences::instance().failWritesForTesting(true);
    // The write fails, but the choice still holds for the running program, and the window below
    // follows it.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QCOMPARE(LocaleController::code(), QStringLiteral("en"));
    settle();
    QCOMPARE(window.text(), QStringLiteral("Save"));

    // Nothing was kept for the next start.
    Preferences::instance().reload();
    // After the reload only the stored state counts. The empty code shows that en never got there.
    tst::await(LocaleController::load());
    QCOMPARE(LocaleController::code(), QString());
}

void TestLocaleController::notifierTellsOnlyRealChanges()
{
    // Counts the signals from here on, starting from no choice. The first zh gives 1, the repeated
    // zh adds nothing, and en makes it 2.
    QSignalSpy spy(&LocaleController::notifier(), &LocaleNotifier::changed);
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    QCOMPARE(spy.count(), 1);
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QCOMPARE(spy.count(), 2);
    // Held as no choice, fr is a change from en and makes it 3. The empty code finds no choice
    // held already, and the load finds nothing stored, so the count stays.
    tst::await(LocaleController::setCode(QStringLiteral("fr")));
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(spy.count(), 3);
    tst::await(LocaleController::load());
    QCOMPARE(spy.count(), 3);
}

void TestLocaleController::uiLocaleFollowsTheLanguage()
{
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::French, QLocale::France);
    // No setCode or load runs between the two locale changes, so uiLocale has to look at the
    // system anew on each call. French falls back to English here too.
    QCOMPARE(LocaleController::uiLocale().language(), QLocale::English);
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::Chinese, QLocale::Taiwan);
    QCOMPARE(LocaleController::uiLocale().language(), QLocale::Chinese);
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QCOMPARE(LocaleController::uiLocale().language(), QLocale::English);
}

void TestLocaleController::languageChangeReachesEveryWidgetOnce()
{
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::Chinese, QLocale::China);
    TextWidget window;
    auto* child = new TextWidget(&window);
    // The dialog is a top-level widget and also a child of window, and Qt passes a language change
    // on to children. A rebuild that sent the event to both would reach inDialog twice.
    auto* dialog = new QDialog(&window); // a window of its own, parented to the main one
    auto* inDialog = new TextWidget(dialog);
    // Has no parent, so it cannot get the event through window. It must be found as a top-level
    // widget although it is not shown.
    TextWidget hidden; // a second top-level window that is not shown
    window.show();
    dialog->show();

    tst::await(LocaleController::setCode(QStringLiteral("en")));
    // The rebuild runs after the current event, not inside setCode.
    QCOMPARE(window.text(), QStringLiteral("保存"));
    settle();

    for (TextWidget* w : {&window, child, inDialog, &hidden}) {
        QCOMPARE(w->text(), QStringLiteral("Save"));
        // Exactly one event each, whether a widget is top-level, nested, inside the dialog or
        // hidden.
        QCOMPARE(w->languageChanges, 1);
    }

    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    settle();
    QCOMPARE(inDialog->text(), QStringLiteral("保存"));
    // The second switch adds one more event, from 1 to 2.
    QCOMPARE(inDialog->languageChanges, 2);
}

void TestLocaleController::rebuildWithoutWindowsDoesNothing()
{
    // The case only holds if no widget is left over from an earlier test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    LocaleController::rebuildAll();
    // A rebuild queued for later would find this window when the loop runs and raise its counter
    // to 1.
    TextWidget late; // built after the call: it must not be rebuilt by it
    settle();
    QCOMPARE(late.languageChanges, 0);
}

// Run once more by ctest with LANG set to a Chinese and to a French locale.
void TestLocaleController::systemLanguageFromEnvironment()
{
    // Without the variable the expected code is C, so the plain run needs an environment with the
    // C locale. The extra runs set the variable to match their LANG.
    const QString expected = qEnvironmentVariable("QUORVI_EXPECT_SYSTEM_LANGUAGE", QStringLiteral("C"));
    // No override is set in this test, so the system locale comes from the environment.
    QCOMPARE(LocaleController::languageCode(LocaleController::systemLocale()), expected);
    QCOMPARE(LocaleController::isZh(), expected == u"zh");
}

QTEST_MAIN(TestLocaleController)
#include "tst_locale_controller.moc"
