#pragma once

#include "core/errors.h"
#include "support/fake_panel.h"
#include "support/test_helpers.h"

#include <QTest>

#include <functional>
#include <vector>

namespace tst {

// A table of client operations, each with the one request it must send to the panel: the client
// tests of V2BoardApi and FinanceApi (and any other endpoint client) run the same checks on it.
template <typename Api>
struct Operation {
    using Run = std::function<QCoro::Task<>(Api)>;

    const char* name;
    Run run;
    const char* method;
    const char* route; // below "/api/v1"
    bool auth; // sent with the sign-in ("Authorization" and "api_key")
    const char* query; // as sent, encoded
    const char* body;
};

// Wraps a call of the client (whatever it returns) as an operation's run.
template <typename Api, typename F>
typename Operation<Api>::Run operation(F f)
{
    return [f](Api api) -> QCoro::Task<> {
        auto task = f(api);
        co_await std::move(task);
    };
}

// One data row per operation, named after it, with its position in the column "index".
template <typename Api>
void addOperationRows(const std::vector<Operation<Api>>& table)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(table.size()); ++i)
        QTest::newRow(table[size_t(i)].name) << i;
}

// Runs the operation against the panel (a refusal by the panel is fine: the request is what counts).
template <typename Api>
void runIgnoringRefusals(const Operation<Api>& op, Api api)
{
    try {
        tst::await(op.run(std::move(api)));
    } catch (const Error&) {
    }
}

// Runs the operation and checks that it sent exactly one request of its shape. With `auth` the
// sign-in goes out verbatim in "Authorization" and as "api_key"; without it neither header is sent.
template <typename Api>
void verifyRequestShape(const Operation<Api>& op, FakePanel& panel, Api api)
{
    panel.clearRequests();
    runIgnoringRefusals(op, std::move(api));
    QCOMPARE(panel.requests().size(), 1);
    const PanelRequest& r = panel.requests().first();
    QCOMPARE(r.method, QString::fromLatin1(op.method));
    QCOMPARE(r.route, QString::fromLatin1(op.route));
    QCOMPARE(r.query, QString::fromLatin1(op.query));
    QCOMPARE(r.body, QByteArray(op.body));
    if (op.auth) {
        QCOMPARE(r.header("Authorization"), panel.account.authData.toUtf8());
        QVERIFY(r.hasHeader("api_key"));
    } else {
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("api_key"));
    }
}

} // namespace tst
