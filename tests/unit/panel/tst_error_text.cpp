/*
 * Puts sample failures through the functions that turn them into text and compares the result in
 * Chinese and in English. Each table row pairs one such function with one failure, held as an
 * exception_ptr so that refusals, time-outs and plain errors fit the same column. The language is
 * set before each call, because the text is made at the call and not when the failure is created.
 * A separate test sets the wording for logs against the wording for users.
 */
#include "core/errors.h"
#include "l10n/locale_controller.h"
#include "panel/error_text.h"
#include "panel/v2board_api_exception.h"
#include "support/test_helpers.h"

#include <QTest>

#include <functional>

namespace {

using Policy = std::function<QString(std::exception_ptr)>;

// Makes the failure without throwing it, so a row can hold it until its test runs.
std::exception_ptr refusal(int status, const QString& message)
{
    return std::make_exception_ptr(V2BoardApiException(status, message));
}

} // namespace

// QTest keeps row values in a QVariant, which needs both column types declared; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(Policy)

// The ways a screen words a failure: which failures get the panel's own words, which get the
// screen's fallback, and which are translated.
class TestErrorText : public QObject {
    Q_OBJECT

private slots:
    void policies_data();
    void policies();
    void logTextKeepsTheDetail();
};

void TestErrorText::policies_data()
{
    QTest::addColumn<Policy>("policy");
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");

    // Binds the second argument so the function fits the one-argument policy. The word "fallback"
    // is the same in both languages, so it shows plainly that the caller's text was used.
    const Policy orFallback = [](std::exception_ptr e) { return refusalTextOr(e, QStringLiteral("fallback")); };
    const Policy translatedOrFallback
        = [](std::exception_ptr e) { return translatedRefusalTextOr(e, QStringLiteral("fallback")); };
    // The marker separates "not a refusal" from a refusal with an empty message, which would
    // otherwise both read as an empty text.
    const Policy refusalOrNone
        = [](std::exception_ptr e) { return panelRefusalText(e).value_or(QStringLiteral("(none)")); };
    // Its message is one the translation table knows, so the same failure can show both a policy
    // that translates and one that does not.
    const auto known = refusal(500, QStringLiteral("操作失败，请稍后重试"));
    const auto timeout = std::make_exception_ptr(TimeoutError());
    // Carries a text of its own but does not come from the panel, so the policies with a fallback
    // must not show that text.
    const auto plain = std::make_exception_ptr(PlainException(QStringLiteral("磁盘已满")));

    // As sent: a refusal keeps the panel's words in both languages.
    QTest::newRow("refusal or fallback: refusal") << orFallback << known << "操作失败，请稍后重试"
                                                  << "操作失败，请稍后重试";
    QTest::newRow("refusal or fallback: time-out") << orFallback << timeout << "fallback"
                                                   << "fallback";
    QTest::newRow("refusal or none: refusal") << refusalOrNone << known << "操作失败，请稍后重试"
                                              << "操作失败，请稍后重试";
    QTest::newRow("refusal or none: empty refusal") << refusalOrNone << refusal(400, QString()) << ""
                                                    << "";
    QTest::newRow("refusal or none: time-out") << refusalOrNone << timeout << "(none)"
                                               << "(none)";
    QTest::newRow("refusal: refusal") << Policy(refusalText) << known << "操作失败，请稍后重试"
                                      << "操作失败，请稍后重试";
    QTest::newRow("refusal: time-out") << Policy(refusalText) << timeout << "请求超时，请稍后重试"
                                       << "Request timed out. Please try again later";
    QTest::newRow("refusal: plain") << Policy(refusalText) << plain << "磁盘已满"
                                    << "磁盘已满";

    // Translated: a panel text the table knows reads in the interface language; others as sent.
    QTest::newRow("translated or fallback: known") << translatedOrFallback << known << "操作失败，请稍后重试"
                                                   << "Operation failed. Please try again later";
    // A message missing from the table passes through unchanged, even in the English interface.
    QTest::newRow("translated or fallback: unknown")
        << translatedOrFallback << refusal(422, QStringLiteral("用户名已被占用")) << "用户名已被占用"
        << "用户名已被占用";
    QTest::newRow("translated or fallback: plain") << translatedOrFallback << plain << "fallback"
                                                   << "fallback";
    QTest::newRow("translated: known") << Policy(translatedRefusalText) << known << "操作失败，请稍后重试"
                                       << "Operation failed. Please try again later";
    // With no fallback to turn to, the plain failure's own text is shown, where the row with a
    // fallback drops it.
    QTest::newRow("translated: plain") << Policy(translatedRefusalText) << plain << "磁盘已满"
                                       << "磁盘已满";

    // A code request: only an English "too many requests" gets our own text.
    QTest::newRow("code: 429 in English")
        << Policy(codeRequestErrorText) << refusal(429, QStringLiteral("Too Many Attempts."))
        << "请求过于频繁，请稍后再试"
        << "Too many requests. Please try again later";
    // The status alone does not trigger the replacement, so the panel's Chinese message keeps its
    // waiting time of 60 seconds.
    QTest::newRow("code: 429 in Chinese")
        << Policy(codeRequestErrorText) << refusal(429, QStringLiteral("请 60 秒后再试")) << "请 60 秒后再试"
        << "请 60 秒后再试";
    // Nor do the words alone: the same English sentence with status 400 is shown as sent.
    QTest::newRow("code: other refusal in English")
        << Policy(codeRequestErrorText) << refusal(400, QStringLiteral("Too Many Attempts.")) << "Too Many Attempts."
        << "Too Many Attempts.";
    QTest::newRow("code: time-out") << Policy(codeRequestErrorText) << timeout << "请求超时，请稍后重试"
                                    << "Request timed out. Please try again later";
}

void TestErrorText::policies()
{
    QFETCH(Policy, policy);
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, zh);
    QFETCH(QString, en);
    // Has to exist before the first setCode, which stores the chosen language.
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    QCOMPARE(policy(failure), zh);
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QCOMPARE(policy(failure), en);
    // An empty code clears the choice, so that the next row does not start in English.
    tst::await(LocaleController::setCode(QString()));
}

void TestErrorText::logTextKeepsTheDetail()
{
    // The log and a screen that shows the detail read the type; the user text drops it.
    const auto failure = std::make_exception_ptr(NetworkError(NetworkError::Kind::socket, QStringLiteral("refused")));
    // Compared before any language is set: these two texts keep the English type name and the
    // detail "refused".
    QCOMPARE(failureLogText(failure), QStringLiteral("SocketException: refused"));
    QCOMPARE(detailedErrorText(failure), QStringLiteral("SocketException: refused"));
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    QCOMPARE(errorText(failure), QStringLiteral("网络连接失败，请检查网络后重试"));
    tst::await(LocaleController::setCode(QString()));
}

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
