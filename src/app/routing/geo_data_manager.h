#pragma once

#include "core/json.h"
#include "routing/rule_data_lock.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QTimer;

// The rule data both cores read (domain and address sets, one text list). Installed from the
// application's assets into the "rules" folder of the application-support folder, checked by
// SHA-256 before every connect, and replaced from a mirror whose manifest carries an Ed25519
// signature. "state.json" in the same folder records every installed file.
//
// Every write into the rules folder (installing from the assets, each file a mirror check replaces,
// the state record) holds one lock, so overlapping calls never write the same file at once.
// Downloads run without it, so a slow mirror never holds up a connect.
class GeoDataManager final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Base64 of the mirror's 32-byte Ed25519 public key.
        QString publicKey;
        // Scheme, host and port of the mirror, e.g. "https://rules.example".
        QUrl mirrorOrigin;
        // The folder holding the shipped rule files.
        QString assetFolder;
        std::chrono::milliseconds manifestTimeout {15000};
        std::chrono::milliseconds fileTimeout {60000};
        // The largest address and site sets are about 20 MB.
        qint64 maxRuleFileBytes = 64 * 1024 * 1024;

        // The build's key and rules host, and data/assets/rules.
        static Options defaults();
    };

    static constexpr qint64 checkIntervalMs = 3600 * 1000;
    // The largest downloads taken from the mirror. The manifest lists a dozen files; a rule file
    // is taken up to the size its signed entry gives, and never beyond Options::maxRuleFileBytes.
    static constexpr qint64 maxManifestBytes = 1024 * 1024;
    static constexpr qint64 maxSignatureBytes = 4 * 1024;

    explicit GeoDataManager(Options options = Options::defaults(), QObject* parent = nullptr);
    ~GeoDataManager() override;
    Q_DISABLE_COPY_MOVE(GeoDataManager)

    // The process-wide manager with the build's defaults, made on first use.
    static GeoDataManager& instance();

    // The fourteen rule files; the first eleven are the ones the mirror may replace.
    static const QStringList& allFiles();
    static const QStringList& baseFiles();
    // The sing-box rule-set tags, in order; each tag's file is the tag followed by ".srs".
    static const QStringList& ruleSetTags();

    // The rules folder (native separators); made with its parents on first use. Throws when it
    // cannot be made.
    QString rulesDir();
    // Installs every missing, damaged or outdated file from the assets. A file the mirror
    // delivered stays while it is intact. Throws when a file or the record cannot be written.
    QCoro::Task<> ensureBundled();
    // The rule-set tags, in order, whose file is in the rules folder.
    QStringList availableRuleSets();
    // One update attempt against the mirror; true when at least one file was replaced. Never
    // throws: a failure is logged and kept in lastError(). Unforced, it does nothing when the last
    // check is less than an hour old; another refresh that is still running makes it return false.
    QCoro::Task<bool> refresh(bool force = false);
    // Runs refresh() now and then every hour; the timer is made once.
    void startAutoUpdate();

    std::optional<QDateTime> lastCheck() const;
    std::optional<QString> lastError() const;
    // The manifest version of the last update, or "内置" when there has been none.
    QString version() const;

    // Ed25519 verification of the bytes as received against the Base64 signature (surrounding
    // white space ignored) with the Base64 public key. Any failure gives false.
    static bool verifySignature(QByteArrayView manifest, const QString& signatureText, const QString& publicKey);
    bool verifySignature(QByteArrayView manifest, const QString& signatureText) const;

    const Options& options() const { return options_; }
    bool isRefreshing() const { return busy_; }
    bool hasUpdateTimer() const { return timer_ != nullptr; }

signals:
    // A refresh that ran has ended (not one that returned at once because another was running).
    void refreshed(bool replaced);

private:
    QCoro::Task<> installFromAssets();
    QCoro::Task<bool> runUpdate(QUrl origin);
    QString filePath(const QString& name);
    void saveState();

    Options options_;
    QString rulesDir_;
    Json state_ = Json::object();
    // The folders as the last complete installation left them (sizes and time stamps), and when
    // that was seen (0: not since the last failure).
    QByteArray installed_;
    qint64 installedNewestMs_ = 0;
    qint64 installedAtMs_ = 0;
    bool busy_ = false;
    QTimer* timer_ = nullptr;
    RuleDataLock lock_;
};
