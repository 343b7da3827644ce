/*
 * Checks the message sets that widgets look up through their parents, and the fallback texts used
 * where no set is found. The set a widget gets depends on two inputs shared by the whole process,
 * the chosen code and the system locale, so a test fixes what it needs before it asks for a set.
 * Cleanup puts both back while the temporary folders of the test still exist. The billing test
 * needs no widgets: it hands a set, or none, straight to the label function.
 */
#include "core/errors.h"
#include "l10n/app_localizations.h"
#include "l10n/billing_period.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "support/test_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QTest>

class TestAppLocalizations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setFollowsTheLanguage_data();
    void setFollowsTheLanguage();
    void outsideTheScopeTheCallerFallsBack();
    void supportedLanguages_data();
    void supportedLanguages();
    void lookupRefusesOtherLanguages();
    void billingPeriodsInEitherForm_data();
    void billingPeriodsInEitherForm();

private:
    // Made in init and dropped in cleanup, so one instance spans one test together with its
    // cleanup.
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestAppLocalizations::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
}

void TestAppLocalizations::cleanup()
{
    // An empty code drops the choice. Both resets come before folders_ goes, because the system
    // locale override is reached through the current TempFolders object.
    tst::await(LocaleController::setCode(QString()));
    tst::TempFolders::current().systemLocale() = std::nullopt;
    folders_.reset();
}

void TestAppLocalizations::setFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("setName");
    QTest::addColumn<QString>("firstTip");

    QTest::newRow("chosen Chinese") << "zh"
                                    << "en_US"
                                    << "zh"
                                    << "正在连接安全节点...";
    QTest::newRow("chosen English") << "en"
                                    << "zh_CN"
                                    << "en"
                                    << "Connecting to secure nodes...";
    // An empty choice leaves the decision to the system column. Only the language part of zh_TW
    // counts, so Taiwan gets the same set as a plain zh choice.
    QTest::newRow("system Chinese, Taiwan") << ""
                                            << "zh_TW"
                                            << "zh"
                                            << "正在连接安全节点...";
    // French has no set of its own, and the fallback is then English, not Chinese.
    QTest::newRow("unsupported system language gives English") << ""
                                                               << "fr_FR"
                                                               << "en"
                                                               << "Connecting to secure nodes...";
}

void TestAppLocalizations::setFollowsTheLanguage()
{
    QFETCH(QString, chosen);
    QFETCH(QString, system);
    QFETCH(QString, setName);
    QFETCH(QString, firstTip);

    // Both inputs are in place before the scope is installed and the first set is looked up.
    tst::TempFolders::current().systemLocale() = QLocale(system);
    tst::await(LocaleController::setCode(chosen));

    QWidget root;
    AppLocalizations::installScope(&root);
    // The unnamed widget in between makes the lookup climb two levels from the label to reach the
    // scope. Root owns the whole tree, so nothing here needs a delete.
    auto* label = new QLabel(new QWidget(&root));
    // A dialog is a window of its own, yet its parent is still root, and that is enough to find
    // the set.
    auto* dialog = new QDialog(&root);

    // The casts give the list one element type, which the loop needs: the three pointers differ in
    // type and would not be deduced to a common one.
    for (const QWidget* context :
        {static_cast<const QWidget*>(&root), static_cast<const QWidget*>(label), static_cast<const QWidget*>(dialog)}) {
        const AppLocalizations* set = AppLocalizations::of(context);
        QVERIFY(set);
        QCOMPARE(set->localeName(), setName);
        const QStringList tips = set->loaderTips();
        QCOMPARE(tips.size(), 7);
        QCOMPARE(tips.first(), firstTip);
    }
    // The size of 7 and the first text were compared above. With the last text both ends of the
    // list are fixed, so a shortened or shifted list shows up.
    const QStringList tips = AppLocalizations::of(&root)->loaderTips();
    QCOMPARE(tips.last(),
        setName == u"zh" ? QStringLiteral("正在分析网络延迟...") : QStringLiteral("Analyzing network latency..."));
}

void TestAppLocalizations::outsideTheScopeTheCallerFallsBack()
{
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QWidget root;
    AppLocalizations::installScope(&root);
    QWidget elsewhere; // a window of its own, not under the root view
    auto* child = new QWidget(&elsewhere);

    // A null context is a legal question and gives no set, just as a widget outside the scope
    // does.
    QCOMPARE(AppLocalizations::of(nullptr), nullptr);
    QCOMPARE(AppLocalizations::of(&elsewhere), nullptr);
    const AppLocalizations* set = AppLocalizations::of(child);
    QCOMPARE(set, nullptr);
    // Written as a caller would write it. The set is known to be null here, so the tr branch runs
    // and gives English, because the chosen code is en.
    const QString text = set ? set->loaderTips().join(u'\n') : l10n::tr(u"正在初始化…");
    QCOMPARE(text, QStringLiteral("Initializing…"));

    // Moved under the root view, the same widget finds the set.
    child->setParent(&root);
    // The earlier miss must not stick to the widget: the same child gave null a moment ago, and
    // the answer has to follow its new parent.
    QVERIFY(AppLocalizations::of(child));
}

void TestAppLocalizations::supportedLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("supported");

    // Script and region may be added freely to a supported language, so zh_Hant_HK passes as zh
    // does. An unsupported one stays refused with or without a region.
    QTest::newRow("zh") << "zh" << true;
    QTest::newRow("zh with region") << "zh_TW" << true;
    QTest::newRow("zh with script and region") << "zh_Hant_HK" << true;
    QTest::newRow("en") << "en" << true;
    QTest::newRow("en with region") << "en_GB" << true;
    QTest::newRow("fr") << "fr" << false;
    QTest::newRow("ja") << "ja_JP" << false;
}

void TestAppLocalizations::supportedLanguages()
{
    QFETCH(QString, locale);
    QFETCH(bool, supported);

    QCOMPARE(AppLocalizations::isSupported(QLocale(locale)), supported);
    if (supported) {
        // The lookup is tried for supported rows only, since it throws for the others.
        const auto set = lookupAppLocalizations(QLocale(locale));
        // The supported rows all start with a two-letter language, so left(2) turns zh_Hant_HK
        // into zh, the name the set must carry.
        QCOMPARE(set->localeName(), locale.left(2));
    }
}

void TestAppLocalizations::lookupRefusesOtherLanguages()
{
    try {
        lookupAppLocalizations(QLocale(QLocale::French, QLocale::France));
        // Reached only if the lookup returned. The catch below takes Error alone, so an exception
        // of some other type is no pass either.
        QFAIL("no failure for an unsupported locale");
    } catch (const Error& e) {
        // The message has to name the refused locale, here in the language_REGION form that
        // QLocale::name() gives.
        QVERIFY2(e.message().contains(u"fr_FR"), qPrintable(e.message()));
    }
}

void TestAppLocalizations::billingPeriodsInEitherForm_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");

    // The order list may give a period back in its short form.
    QTest::newRow("price field, no set") << ""
                                         << "month_price"
                                         << "按月";
    QTest::newRow("short form, no set") << ""
                                        << "monthly"
                                        << "按月";
    QTest::newRow("short form, English set") << "en"
                                             << "half_yearly"
                                             << "Half Yearly";
    // The fallback for this period is 重置流量, while the set says 重置包. The expected label therefore
    // proves that a set wins over the fallback.
    QTest::newRow("price field, Chinese set") << "zh"
                                              << "reset_price"
                                              << "重置包";
    // A period that is known but has no label: periodIndex still finds it, yet the text is the
    // caller's replacement. The weekly row gives the same text, but there the index is negative.
    QTest::newRow("period the page does not label") << "en"
                                                    << "onetime_price"
                                                    << "(other)";
    QTest::newRow("no period") << "en"
                               << "weekly"
                               << "(other)";
}

void TestAppLocalizations::billingPeriodsInEitherForm()
{
    QFETCH(QString, set);
    QFETCH(QString, key);
    QFETCH(QString, label);

    // The interface language is Chinese for every row, while the rows with the English set still
    // expect English or the replacement. The label must come from the set passed in, not from the
    // chosen language.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // An empty column gives an empty smart pointer, so periodText gets null and has to use the
    // fallbacks.
    const auto messages = set.isEmpty() ? nullptr : lookupAppLocalizations(QLocale(set));
    // The fallbacks are matched by position, so their order must not change. The null entry keeps
    // the place of a period for which the caller has no text.
    const billing::PeriodFallbacks fallbacks
        = {u"按月", u"按季", u"半年", u"按年", u"两年", u"三年", nullptr, u"重置流量"};
    QCOMPARE(billing::periodText(messages.get(), key, fallbacks, QStringLiteral("(other)"), true), label);
    // Being known and having a label are separate: onetime_price must have an index although its
    // text is (other).
    QCOMPARE(billing::periodIndex(key) >= 0, key != u"weekly");
}

QTEST_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
