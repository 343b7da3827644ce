#include "platform/preferences.h"

#include "core/service_slot.h"

#include "core/clock.h"
#include "core/log.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>

Preferences::Preferences(QString folder)
    : folder_(std::move(folder))
    , path_(QDir(folder_).filePath(QString::fromLatin1(fileName)))
{
    load();
}

Preferences& Preferences::instance()
{
    return ServiceSlot<Preferences>::get("Preferences");
}

void Preferences::load()
{
    values_ = Json::object();
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        applog::line(u"[Preferences]", QStringLiteral("cannot open the preferences file: ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.trimmed().isEmpty())
        return;
    auto parsed = json::parse(QByteArrayView(bytes));
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
        return;
    }
    // Keep the unreadable file for a person to look at; start from an empty store.
    QString aside = path_ + QStringLiteral(".corrupt");
    if (QFile::exists(aside))
        aside = path_ + u'.' + QString::number(Clock::msSinceEpoch()) + QStringLiteral(".corrupt");
    if (QFile::rename(path_, aside))
        applog::line(u"[Preferences]", QStringLiteral("unreadable preferences file moved to ") + aside);
    else
        applog::line(u"[Preferences]", QStringLiteral("unreadable preferences file could not be moved aside"));
}

void Preferences::reload()
{
    load();
}

bool Preferences::save()
{
    if (failWrites_) {
        applog::line(u"[Preferences]", QStringLiteral("write failed: no space left on device"));
        return false;
    }
    if (!Folders::ensure(folder_)) {
        applog::line(u"[Preferences]", QStringLiteral("write failed: cannot create the folder"));
        return false;
    }
    AtomicFile file(path_, AtomicFile::ownerOnly);
    if (!file.write(json::dumpBytes(values_)) || !file.commit()) {
        applog::line(u"[Preferences]", QStringLiteral("write failed: ") + file.failure());
        return false;
    }
    return true;
}

std::optional<Json> Preferences::value(const QString& key) const
{
    auto it = values_.find(key.toStdString());
    if (it == values_.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    auto v = value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::fromStd(v->get_ref<const std::string&>());
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    auto v = value(key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    auto v = value(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    auto v = value(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    auto v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string())
            return std::nullopt;
        out << json::fromStd(item.get_ref<const std::string&>());
    }
    return out;
}

bool Preferences::contains(const QString& key) const
{
    return values_.contains(key.toStdString());
}

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = values_.begin(); it != values_.end(); ++it)
        out << json::fromStd(it.key());
    return out;
}

bool Preferences::setValue(const QString& key, Json value)
{
    values_[key.toStdString()] = std::move(value);
    return save();
}

bool Preferences::setString(const QString& key, const QString& value)
{
    return setValue(key, value.toStdString());
}
bool Preferences::setInt(const QString& key, qint64 value)
{
    return setValue(key, Json(static_cast<std::int64_t>(value)));
}
bool Preferences::setDouble(const QString& key, double value)
{
    return setValue(key, Json(value));
}
bool Preferences::setBool(const QString& key, bool value)
{
    return setValue(key, Json(value));
}
bool Preferences::setStringList(const QString& key, const QStringList& value)
{
    return setValue(key, json::fromStringList(value));
}

bool Preferences::remove(const QString& key)
{
    if (values_.erase(key.toStdString()) == 0)
        return true;
    return save();
}
