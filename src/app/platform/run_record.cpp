#include "platform/run_record.h"

#include "core/json.h"
#include "core/log.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>

namespace runrecord {

namespace {

constexpr QStringView tag = u"[RunRecord]";

QString text(const Json& object, const char* key)
{
    const Json* value = json::member(object, key);
    return value && value->is_string() ? json::fromStd(value->get<std::string>()) : QString();
}

bool write(const Contents& contents)
{
    if (contents.empty())
        return clear();
    Json cores = Json::array();
    for (const Core& core : contents.cores)
        cores.push_back(
            Json {{"pid", core.pid}, {"mark", json::toStd(core.mark)}, {"program", json::toStd(core.program)}});
    Json doc = json::object(3);
    doc["cores"] = std::move(cores);
    doc["systemProxy"] = json::toStd(contents.systemProxy);
    doc["supervisor"] = contents.supervisor;
    const QByteArray bytes = json::dumpPretty(doc);
    if (!Folders::ensure(Folders::appSupport()))
        return false;
    AtomicFile file(path(), AtomicFile::ownerOnly);
    if (!file.write(bytes) || !file.commit()) {
        applog::line(tag, QStringLiteral("Cannot write the run record: ") + file.failure());
        return false;
    }
    return true;
}

bool change(const std::function<void(Contents&)>& edit)
{
    Contents contents = read();
    edit(contents);
    return write(contents);
}

} // namespace

QString path()
{
    return QDir(Folders::appSupport()).filePath(QString::fromLatin1(fileName));
}

Contents read()
{
    Contents out;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const std::optional<Json> doc = json::parse(QByteArrayView(file.readAll()));
    if (!doc || !doc->is_object())
        return out;
    if (const Json* cores = json::member(*doc, "cores"); cores && cores->is_array())
        for (const Json& entry : *cores) {
            const Json* pid = entry.is_object() ? json::member(entry, "pid") : nullptr;
            if (!pid || !pid->is_number_integer())
                continue;
            Core core {pid->get<qint64>(), text(entry, "mark"), text(entry, "program")};
            if (core.pid > 0 && !core.mark.isEmpty())
                out.cores << core;
        }
    out.systemProxy = text(*doc, "systemProxy");
    const Json* supervisor = json::member(*doc, "supervisor");
    out.supervisor = supervisor && supervisor->is_boolean() && supervisor->get<bool>();
    return out;
}

bool addCore(const Core& core)
{
    return change([&](Contents& c) {
        c.cores.removeIf([&](const Core& old) { return old.pid == core.pid; });
        c.cores << core;
    });
}

bool removeCore(qint64 pid)
{
    const Contents now = read();
    if (std::none_of(now.cores.begin(), now.cores.end(), [&](const Core& c) { return c.pid == pid; }))
        return true;
    return change([&](Contents& c) { c.cores.removeIf([&](const Core& old) { return old.pid == pid; }); });
}

bool setSystemProxy(const QString& server)
{
    if (read().systemProxy == server)
        return true;
    return change([&](Contents& c) { c.systemProxy = server; });
}

bool setSupervisor(bool mayRun)
{
    if (read().supervisor == mayRun)
        return true;
    return change([&](Contents& c) { c.supervisor = mayRun; });
}

bool clear()
{
    const QString file = path();
    return !QFile::exists(file) || QFile::remove(file);
}

} // namespace runrecord
