#include "platform/state_file_system_proxy.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>

namespace {
constexpr QStringView tag = u"[SystemProxy]";
}

QString StateFileSystemProxy::filePath() const
{
    const QString folder = folder_.isEmpty() ? Folders::appSupport() : folder_;
    return QDir(folder).filePath(QString::fromLatin1(fileName));
}

std::optional<StateFileSystemProxy::State> StateFileSystemProxy::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> parsed = json::parse(QByteArrayView(file.readAll()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& doc = *parsed;
    State state;
    if (const auto it = doc.find("ProxyServer"); it != doc.end() && it->is_string())
        state.proxyServer = json::fromStd(it->get<std::string>());
    if (const auto it = doc.find("ProxyEnable"); it != doc.end() && it->is_number_integer())
        state.proxyEnable = it->get<int>();
    return state;
}

QCoro::Task<> StateFileSystemProxy::setProxy(bool on, int httpPort)
{
    const QString path = filePath();
    const std::optional<State> held = read(path);
    // Off already: nothing to write (every disconnect, and so every connect, switches it off).
    if (!on && held && held->proxyEnable == 0)
        co_return;
    State state = held.value_or(State {});
    if (on)
        state.proxyServer = QStringLiteral("127.0.0.1:") + QString::number(httpPort);
    state.proxyEnable = on ? 1 : 0;

    Json doc = Json::object();
    doc["ProxyServer"] = json::toStd(state.proxyServer);
    doc["ProxyEnable"] = state.proxyEnable;
    const QByteArray bytes = json::dumpPretty(doc);

    AtomicFile::saveOrThrow(path, bytes, AtomicFile::ownerOnly);
    if (on)
        applog::line(tag, QStringLiteral("ProxyServer = ") + state.proxyServer + QStringLiteral(", ProxyEnable = 1"));
    else
        applog::line(tag, QStringLiteral("ProxyEnable = 0"));
    co_return;
}

QCoro::Task<std::optional<SystemProxy::Values>> StateFileSystemProxy::currentValues()
{
    const QString path = filePath();
    if (!QFile::exists(path))
        co_return Values {};
    const std::optional<State> state = read(path);
    if (!state)
        co_return std::nullopt;
    co_return Values {state->proxyEnable == 1, state->proxyServer};
}
