#include "routing/geo_data_manager.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/service_endpoints.h"
#include "l10n/tr.h"
#include "panel/reply_body_limit.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <openssl/evp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr char16_t logTag[] = u"[GeoData]";

// A failure whose text is a user text (the messages of a failed update).
class RuleUpdateError final : public Error {
public:
    using Error::Error;
    const char* typeName() const override { return "RuleUpdateError"; }
};

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Throws when the file cannot be read.
QString sha256OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw PlainException(
            QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QByteArray> readAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Replaces the file through a temporary file that is flushed to the disk and renamed over it, so
// the file is always either the old or the new content.
void writeAtomic(const QString& path, const QByteArray& bytes)
{
    AtomicFile::saveOrThrow(path, bytes, AtomicFile::ownerOnly);
}

QString stateFileIn(const QString& dir)
{
    return dir + QStringLiteral("/state.json");
}

// Anything but a readable JSON object counts as an empty record.
Json loadStateFrom(const QString& dir)
{
    QFile file(stateFileIn(dir));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    auto parsed = json::parse(QByteArrayView(file.readAll()));
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

void saveStateTo(const QString& dir, const Json& state)
{
    writeAtomic(stateFileIn(dir), json::dumpBytes(state));
}

std::optional<std::string> stringMember(const Json& object, std::string_view key)
{
    const Json* value = json::member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The size and time stamp of every asset, every installed rule file and the record: what an
// installation left behind, and the newest time stamp among them.
struct FolderFingerprint {
    QByteArray text;
    qint64 newestMs = 0;
};

FolderFingerprint folderFingerprint(const QString& dir, const QString& assets)
{
    FolderFingerprint out;
    out.text = dir.toUtf8() + '\n' + assets.toUtf8() + '\n';
    const auto add = [&out](const QString& path) {
        const QFileInfo info(path);
        if (!info.exists()) {
            out.text += "-;";
            return;
        }
        const qint64 ms = info.lastModified().toMSecsSinceEpoch();
        out.newestMs = std::max(out.newestMs, ms);
        out.text += QByteArray::number(info.size()) + ':' + QByteArray::number(ms) + ';';
    };
    for (const QString& name : GeoDataManager::allFiles()) {
        add(assets + u'/' + name);
        add(dir + u'/' + name);
    }
    add(stateFileIn(dir));
    return out;
}

// File systems keep time stamps as coarse as two seconds (and Linux's are a clock tick): a file
// written that close before the fingerprint was taken could change again without its time stamp
// changing, so such a fingerprint proves nothing and the files are checked again.
constexpr qint64 timeStampGrainMs = 2000;

struct InstallResult {
    Json state;
    std::exception_ptr error;
    // Taken after a complete installation, and when.
    FolderFingerprint fingerprint;
    qint64 takenAtMs = 0;
};

// The installation from the assets. Runs on a worker thread while the lock is held; it touches
// nothing but the two folders it is given.
InstallResult installJob(const QString& dir, const QString& assets)
{
    InstallResult result {loadStateFrom(dir), nullptr, {}, 0};
    Json& state = result.state;
    const Json loaded = state;
    bool wrote = false;
    try {
        if (!state.contains("files"))
            state["files"] = Json::object();
        Json& files = state["files"];
        if (!files.is_object())
            throw TypeError(QStringLiteral("\"files\" in state.json is not an object"));
        if (!Folders::ensure(dir))
            throw PlainException(QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(dir)));
        for (const QString& name : GeoDataManager::allFiles()) {
            const auto asset = readAsset(assets + u'/' + name);
            if (!asset)
                continue;
            const QString assetSha = sha256Hex(*asset);
            const QString path = dir + u'/' + name;
            const std::string key = name.toStdString();
            const Json* record = json::member(files, key);
            if (record && record->is_object() && QFileInfo(path).isFile()) {
                const QString fileSha = sha256OfFile(path);
                const QString recordSha = json::fromStd(stringMember(*record, "sha256").value_or(std::string()));
                const bool bundled = stringMember(*record, "source") == std::optional<std::string>("bundled");
                // An intact download stays; an intact asset stays until the shipped one changes.
                if (fileSha == recordSha && (!bundled || recordSha == assetSha))
                    continue;
            }
            writeAtomic(path, *asset);
            wrote = true;
            files[key] = Json {{"sha256", assetSha.toStdString()}, {"source", "bundled"}};
        }
        // Unchanged, the record is not written again: every connect comes through here.
        if (wrote || state != loaded)
            saveStateTo(dir, state);
        result.takenAtMs = QDateTime::currentMSecsSinceEpoch();
        result.fingerprint = folderFingerprint(dir, assets);
    } catch (...) {
        result.error = std::current_exception();
        // Keep the records of the files that were written before the failure.
        if (wrote) {
            try {
                saveStateTo(dir, state);
            } catch (...) {
            }
        }
    }
    return result;
}

struct Fetched {
    int status = 0;
    QByteArray body;
};

NetworkError::Kind networkErrorKind(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::SslHandshakeFailedError)
        return NetworkError::Kind::handshake;
    if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure)
        return NetworkError::Kind::protocol;
    return NetworkError::Kind::socket;
}

// One GET with a limit on the whole request and on the body. An HTTP answer gives its status and
// body; anything else (no connection, a broken or cut-off transfer, a body past maxBytes) throws.
QCoro::Task<Fetched> fetch(QNetworkAccessManager* client, QUrl url, std::chrono::milliseconds limit, qint64 maxBytes)
{
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        client->get(request), [](QNetworkReply* r) { r->deleteLater(); });
    auto* received = new ReplyBodyLimit(reply.get(), maxBytes);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    if (received->exceeded())
        throw AnswerTooLargeError(maxBytes);
    if (!finished) {
        reply->abort();
        throw TimeoutError();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    // Qt reports 4xx and 5xx answers as content and server errors; they are answers all the same.
    const bool answered = status > 0
        && (error == QNetworkReply::NoError
            || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    if (!answered)
        throw NetworkError(networkErrorKind(error), reply->errorString());
    QByteArray body = received->take();
    if (received->exceeded())
        throw AnswerTooLargeError(maxBytes);
    co_return Fetched {status, std::move(body)};
}

QUrl mirrorUrl(const QUrl& origin, const QString& name)
{
    // The name goes out as a URI component; all of the rule files' names stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!*'()");
    QUrl url = origin;
    url.setPath(QStringLiteral("/rules/") + QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool sizeMatches(const Json& size, qsizetype actual)
{
    if (size.is_number_integer())
        return size.get<long long>() == actual;
    if (size.is_number_float())
        return size.get<double>() == double(actual);
    throw TypeError(QStringLiteral("\"size\" of a manifest entry is not a number"));
}

// The size a manifest entry gives, when it is a whole number of bytes.
std::optional<qint64> declaredSize(const Json& size)
{
    if (size.is_number_unsigned())
        return size.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
            ? std::nullopt
            : std::optional(qint64(size.get<quint64>()));
    if (size.is_number_integer())
        return size.get<qint64>() < 0 ? std::nullopt : std::optional(size.get<qint64>());
    if (size.is_number_float()) {
        const double value = size.get<double>();
        // Compared before the cast: a huge double cast to an integer is undefined.
        if (!(value >= 0 && value < 9.0e18) || value != std::floor(value))
            return std::nullopt;
        return qint64(value);
    }
    throw TypeError(QStringLiteral("\"size\" of a manifest entry is not a number"));
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

GeoDataManager::Options GeoDataManager::Options::defaults()
{
    Options options;
    options.publicKey = buildsettings::rulesPublicKey;
    options.mirrorOrigin = ServiceEndpoints::rulesMirror();
    options.assetFolder = Folders::assets() + QStringLiteral("/rules");
    return options;
}

GeoDataManager::GeoDataManager(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
}

GeoDataManager::~GeoDataManager() = default;

GeoDataManager& GeoDataManager::instance()
{
    return ServiceSlot<GeoDataManager>::get("GeoDataManager");
}

const QStringList& GeoDataManager::allFiles()
{
    static const QStringList files = [] {
        QStringList list {
            QStringLiteral("geoip-cn-private.dat"), QStringLiteral("geosite.dat"), QStringLiteral("gfw.txt")};
        for (const QString& tag : ruleSetTags())
            list << tag + QStringLiteral(".srs");
        return list;
    }();
    return files;
}

const QStringList& GeoDataManager::baseFiles()
{
    static const QStringList files = allFiles().mid(0, 11);
    return files;
}

const QStringList& GeoDataManager::ruleSetTags()
{
    static const QStringList tags {
        QStringLiteral("geosite-cn"),
        QStringLiteral("geosite-gfw"),
        QStringLiteral("geosite-geolocation-!cn"),
        QStringLiteral("geosite-apple-cn"),
        QStringLiteral("geosite-google-cn"),
        QStringLiteral("geosite-private"),
        QStringLiteral("geoip-cn"),
        QStringLiteral("geoip-private"),
        QStringLiteral("geosite-win-update"),
        QStringLiteral("geosite-steam-cn"),
        QStringLiteral("geosite-category-games-cn"),
    };
    return tags;
}

QString GeoDataManager::rulesDir()
{
    if (rulesDir_.isEmpty()) {
        const QString dir = QDir::cleanPath(Folders::appSupport() + QStringLiteral("/rules"));
        if (!Folders::ensure(dir))
            throw PlainException(QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(dir)));
        rulesDir_ = dir;
    }
    return QDir::toNativeSeparators(rulesDir_);
}

QString GeoDataManager::filePath(const QString& name)
{
    rulesDir();
    return rulesDir_ + u'/' + name;
}

void GeoDataManager::saveState()
{
    rulesDir();
    saveStateTo(rulesDir_, state_);
}

QCoro::Task<> GeoDataManager::ensureBundled()
{
    QPointer<GeoDataManager> self(this);
    auto guard = co_await lock_.acquire();
    if (!self)
        throw PlainException(QStringLiteral("rule data manager closed"));
    co_await installFromAssets();
}

QCoro::Task<> GeoDataManager::installFromAssets()
{
    QPointer<GeoDataManager> self(this);
    rulesDir();
    const QString dir = rulesDir_;
    const QString assets = options_.assetFolder;
    // Nothing in either folder changed since the last installation: every file is as it left them.
    if (installedAtMs_ > 0) {
        const FolderFingerprint now = folderFingerprint(dir, assets);
        if (now.text == installed_ && now.newestMs == installedNewestMs_
            && now.newestMs < installedAtMs_ - timeStampGrainMs)
            co_return;
    }
    installedAtMs_ = 0;
    // Hashing every file is work for a worker thread, not for the event loop.
    // (The future is made in a statement of its own: GCC 12 destroys temporaries of a co_await
    // expression twice.)
    QFuture<InstallResult> job = QtConcurrent::run([dir, assets] { return installJob(dir, assets); });
    InstallResult result = co_await job;
    if (!self)
        throw PlainException(QStringLiteral("rule data manager closed"));
    state_ = std::move(result.state);
    if (result.error)
        std::rethrow_exception(result.error);
    installed_ = std::move(result.fingerprint.text);
    installedNewestMs_ = result.fingerprint.newestMs;
    installedAtMs_ = result.takenAtMs;
}

QStringList GeoDataManager::availableRuleSets()
{
    QStringList tags;
    try {
        for (const QString& tag : ruleSetTags()) {
            if (QFileInfo(filePath(tag + QStringLiteral(".srs"))).isFile())
                tags << tag;
        }
    } catch (const Error&) {
        return {};
    }
    return tags;
}

std::optional<QDateTime> GeoDataManager::lastCheck() const
{
    const Json* value = json::member(state_, "lastCheck");
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(value->get<qint64>());
}

std::optional<QString> GeoDataManager::lastError() const
{
    if (auto text = stringMember(state_, "lastError"))
        return json::fromStd(*text);
    return std::nullopt;
}

QString GeoDataManager::version() const
{
    const Json* value = json::member(state_, "version");
    if (value && value->is_string() && !value->get<std::string>().empty())
        return json::fromStd(value->get<std::string>());
    if (value && value->is_number())
        return json::dump(*value);
    return l10n::tr(u"内置");
}

QCoro::Task<bool> GeoDataManager::refresh(bool force)
{
    if (busy_)
        co_return false;
    busy_ = true;
    QPointer<GeoDataManager> self(this);
    std::exception_ptr failure;
    bool replaced = false;
    try {
        co_await ensureBundled();
        const auto last = lastCheck();
        const qint64 now = Clock::msSinceEpoch();
        // A check time in the future (a clock set back) does not hold the check off.
        const bool recent
            = last && now >= last->toMSecsSinceEpoch() && now - last->toMSecsSinceEpoch() < checkIntervalMs;
        if (!force && recent) {
            busy_ = false;
            emit refreshed(false);
            co_return false;
        }
        replaced = co_await runUpdate(options_.mirrorOrigin);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        const QString text = failureLogText(failure);
        applog::line(logTag, QStringLiteral("update failed, keeping local copy: ") + text);
        try {
            auto guard = co_await lock_.acquire();
            if (!self)
                co_return false;
            state_["lastCheck"] = Clock::msSinceEpoch();
            state_["lastError"] = text.toStdString();
            saveState();
        } catch (...) {
            // The failure is already recorded in memory and in the log.
        }
        if (!self)
            co_return false;
        replaced = false;
    }
    busy_ = false;
    emit refreshed(replaced);
    co_return replaced;
}

QCoro::Task<bool> GeoDataManager::runUpdate(QUrl origin)
{
    QPointer<GeoDataManager> self(this);
    auto gone = [&self] {
        if (!self)
            throw PlainException(QStringLiteral("rule data manager closed"));
    };
    // One client per attempt; closed (with anything still open) when the attempt ends.
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy::NoProxy);

    // Each request is made in a statement of its own, before it is awaited (see installFromAssets).
    const Fetched manifest = co_await fetch(
        client.get(), mirrorUrl(origin, QStringLiteral("manifest.json")), options_.manifestTimeout, maxManifestBytes);
    gone();
    const Fetched signature = co_await fetch(client.get(), mirrorUrl(origin, QStringLiteral("manifest.json.sig")),
        options_.manifestTimeout, maxSignatureBytes);
    gone();
    if (manifest.status != 200 || signature.status != 200) {
        throw RuleUpdateError(l10n::trf(u"规则清单下载失败（HTTP {a}/{b}）",
            {{QStringLiteral("a"), QString::number(manifest.status)},
                {QStringLiteral("b"), QString::number(signature.status)}}));
    }
    // The signature covers the bytes as received; nothing is read from them before it holds.
    if (!verifySignature(manifest.body, QString::fromUtf8(signature.body).trimmed()))
        throw RuleUpdateError(l10n::tr(u"规则清单签名校验失败"));
    const auto parsed = json::parse(QByteArrayView(manifest.body));
    if (!parsed)
        throw FormatError(QStringLiteral("rule manifest is not JSON"));
    if (!parsed->is_object() || !json::member(*parsed, "files") || !(*parsed)["files"].is_object())
        throw TypeError(QStringLiteral("rule manifest has no \"files\" object"));
    const Json& entries = (*parsed)["files"];

    bool replaced = false;
    for (const QString& name : baseFiles()) {
        const std::string key = name.toStdString();
        const Json* entry = json::member(entries, key);
        if (!entry)
            continue;
        const auto sha = stringMember(*entry, "sha256");
        if (!sha)
            throw TypeError(QStringLiteral("\"sha256\" of %1 in the rule manifest is not a text").arg(name));
        const Json* record = json::member(state_["files"], key);
        if (record && stringMember(*record, "sha256") == sha)
            continue;

        // The signed manifest says how large the file is: nothing longer is taken.
        const Json* size = json::member(*entry, "size");
        const std::optional<qint64> declared = size ? declaredSize(*size) : std::nullopt;
        if (!declared)
            throw RuleUpdateError(l10n::trf(u"{name} sha256/大小不符", {{QStringLiteral("name"), name}}));
        auto fileRequest = fetch(
            client.get(), mirrorUrl(origin, name), options_.fileTimeout, qMin(*declared, options_.maxRuleFileBytes));
        Fetched file;
        try {
            file = co_await std::move(fileRequest);
        } catch (const AnswerTooLargeError& e) {
            if (e.maxBytes() < *declared)
                throw;
            // Longer than the manifest says.
            throw RuleUpdateError(l10n::trf(u"{name} sha256/大小不符", {{QStringLiteral("name"), name}}));
        }
        gone();
        if (file.status != 200) {
            throw RuleUpdateError(l10n::trf(u"{name} 下载失败（HTTP {code}）",
                {{QStringLiteral("name"), name}, {QStringLiteral("code"), QString::number(file.status)}}));
        }
        if (!sizeMatches(*size, file.body.size()) || sha256Hex(file.body) != json::fromStd(*sha))
            throw RuleUpdateError(l10n::trf(u"{name} sha256/大小不符", {{QStringLiteral("name"), name}}));

        // The file and its record are written together, so an installation from the assets in
        // between never sees a downloaded file without its record.
        auto guard = co_await lock_.acquire();
        gone();
        writeAtomic(filePath(name), file.body);
        const Json* version = json::member(*entry, "version");
        state_["files"][key] = Json {{"sha256", *sha}, {"source", "remote"}, {"version", version ? *version : Json()}};
        saveState();
        replaced = true;
    }

    auto guard = co_await lock_.acquire();
    gone();
    const Json* version = json::member(*parsed, "version");
    state_["version"] = version ? *version : Json();
    state_["source"] = "mirror";
    state_["lastCheck"] = Clock::msSinceEpoch();
    state_.erase("lastError");
    saveState();
    co_return replaced;
}

void GeoDataManager::startAutoUpdate()
{
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(std::chrono::milliseconds(checkIntervalMs));
        connect(timer_, &QTimer::timeout, this,
            [this] { async::fireAndForget(refresh(false), QString::fromUtf16(logTag)); });
        timer_->start();
    }
    async::fireAndForget(refresh(false), QString::fromUtf16(logTag));
}

bool GeoDataManager::verifySignature(QByteArrayView manifest, const QString& signatureText) const
{
    return verifySignature(manifest, signatureText, options_.publicKey);
}

bool GeoDataManager::verifySignature(QByteArrayView manifest, const QString& signatureText, const QString& publicKey)
{
    const auto key = QByteArray::fromBase64Encoding(publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto signature
        = QByteArray::fromBase64Encoding(signatureText.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 32 || !signature || signature.decoded.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.decoded.constData()), 32));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.decoded.constData()), 64,
               reinterpret_cast<const unsigned char*>(manifest.data()), size_t(manifest.size()))
        == 1;
}
