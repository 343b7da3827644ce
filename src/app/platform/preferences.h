#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The key-value preferences store: one JSON object in "preferences.json". Keys are opaque texts;
// values are JSON. Every change is written at once through a temporary file and a rename, so the
// file is always either the old or the new document. A file that cannot be read is moved aside
// with a ".corrupt" suffix and never written over.
class Preferences final {
public:
    static constexpr const char* fileName = "preferences.json";

    explicit Preferences(QString folder);
    Q_DISABLE_COPY_MOVE(Preferences)

    // The store of the application-support folder, made by the composition root
    // (main/app_root.h).
    static Preferences& instance();

    QString filePath() const { return path_; }

    std::optional<Json> value(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each returns false when the file could not be written (the value is then kept in memory
    // only, and a line is logged).
    bool setValue(const QString& key, Json value);
    bool setString(const QString& key, const QString& value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // Reads the file again, dropping what is held in memory.
    void reload();

    // Tests: make every following write fail as a full disk would.
    void failWritesForTesting(bool fail) { failWrites_ = fail; }

private:
    void load();
    bool save();

    QString folder_;
    QString path_;
    Json values_ = Json::object();
    bool failWrites_ = false;
};
