#include "support/fake_mirror.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace tst {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

EVP_PKEY* testKey()
{
    static Pkey key = [] {
        QFile file(QStringLiteral(QUORVI_TEST_DATA_DIR "/ruledata/mirror_test_key.pem"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the mirror test key");
        const QByteArray pem = file.readAll();
        std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
        Pkey k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        if (!k)
            throw std::runtime_error("cannot decode the mirror test key");
        return k;
    }();
    return key.get();
}

// A key the client does not know, made once per run.
EVP_PKEY* otherKey()
{
    static Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    return key.get();
}

QByteArray signWith(EVP_PKEY* key, QByteArrayView bytes)
{
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1
        || EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
               size_t(bytes.size()))
            != 1)
        throw std::runtime_error("cannot sign the manifest");
    return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length));
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

const QString rulesPrefix = QStringLiteral("/rules/");

} // namespace

FakeMirror::FakeMirror(QObject* parent)
    : QAbstractHttpServer(parent)
{
    port_ = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(port_ != 0);
}

FakeMirror::~FakeMirror() = default;

QUrl FakeMirror::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QString FakeMirror::publicKey()
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(testKey(), raw, &length) != 1 || length != 32)
        throw std::runtime_error("cannot read the mirror test key's public half");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
}

QString FakeMirror::sign(QByteArrayView bytes)
{
    return QString::fromLatin1(signWith(testKey(), bytes).toBase64());
}

void FakeMirror::publish(const QString& name, const QByteArray& bytes, const Json& version)
{
    if (!files_.contains(name))
        order_ << name;
    files_[name] = bytes;
    versions_[name] = version;
    entryOverrides_.remove(name);
}

void FakeMirror::unpublish(const QString& name)
{
    files_.remove(name);
    versions_.remove(name);
    entryOverrides_.remove(name);
    order_.removeAll(name);
}

QByteArray FakeMirror::manifest() const
{
    if (rawManifest_)
        return *rawManifest_;
    Json files = Json::object();
    for (const QString& name : order_) {
        const QByteArray& bytes = files_[name];
        Json entry {{"sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()},
            {"size", bytes.size()}, {"version", versions_.value(name)}};
        files[name.toStdString()] = entryOverrides_.contains(name) ? entryOverrides_[name] : entry;
    }
    for (auto it = entryOverrides_.begin(); it != entryOverrides_.end(); ++it) {
        if (!files_.contains(it.key()))
            files[it.key().toStdString()] = it.value();
    }
    // Indented, as a person would publish it: the client must check these bytes, not a re-encoding.
    return QByteArray::fromStdString(Json {{"version", version_}, {"files", files}}.dump(2)) + '\n';
}

int FakeMirror::held(const QString& name) const
{
    int n = 0;
    for (const auto& socket : held_.value(name))
        n += socket ? 1 : 0;
    return n;
}

void FakeMirror::release(const QString& name)
{
    const auto sockets = held_.take(name);
    for (const auto& socket : sockets) {
        if (socket)
            answer(socket, 200, files_.value(name));
    }
}

void FakeMirror::stop()
{
    for (QTcpServer* server : servers())
        server->close();
}

int FakeMirror::fileRequests() const
{
    int n = 0;
    for (const QString& path : requests_)
        n += path.startsWith(rulesPrefix) && !path.startsWith(QStringLiteral("/rules/manifest.json")) ? 1 : 0;
    return n;
}

bool FakeMirror::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path(QUrl::FullyDecoded);
    requests_ << path;
    emit requested(path);
    if (request.method() != QHttpServerRequest::Method::Get || !path.startsWith(rulesPrefix)) {
        answer(socket, 404, "not found\n");
        return true;
    }
    const QString name = path.mid(rulesPrefix.size());
    if (name == QStringLiteral("manifest.json")) {
        answer(socket, manifestStatus_, manifestStatus_ == 200 ? manifest() : QByteArray("unavailable\n"));
        return true;
    }
    if (name == QStringLiteral("manifest.json.sig")) {
        const QByteArray bytes = manifest();
        switch (signature_) {
        case Signature::Valid:
            answer(socket, 200, sign(bytes).toLatin1() + '\n');
            break;
        case Signature::OtherKey:
            answer(socket, 200, signWith(otherKey(), bytes).toBase64());
            break;
        case Signature::Corrupt: {
            QByteArray raw = signWith(testKey(), bytes);
            raw[10] = char(raw[10] ^ 0x01);
            answer(socket, 200, raw.toBase64());
            break;
        }
        case Signature::NotBase64:
            answer(socket, 200, "not a signature!");
            break;
        case Signature::Missing:
            answer(socket, 404, "not found\n");
            break;
        }
        return true;
    }
    if (!files_.contains(name)) {
        answer(socket, 404, "not found\n");
        return true;
    }
    const QByteArray& bytes = files_[name];
    switch (faults_.value(name, FileFault::None)) {
    case FileFault::None:
        answer(socket, 200, bytes);
        break;
    case FileFault::WrongContent: {
        QByteArray other = bytes;
        for (char& c : other)
            c = char(~c);
        answer(socket, 200, other);
        break;
    }
    case FileFault::Truncated:
        answer(socket, 200, bytes, bytes.size() / 2);
        break;
    case FileFault::NotFound:
        answer(socket, 404, "not found\n");
        break;
    case FileFault::Hold:
        held_[name] << QPointer<QTcpSocket>(socket);
        break;
    }
    return true;
}

void FakeMirror::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    answer(socket, 404, "not found\n");
}

void FakeMirror::answer(QTcpSocket* socket, int status, const QByteArray& body, qsizetype sendOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += "Content-Type: application/octet-stream\r\n";
    // The length is the whole body's, also when only part of it is sent.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += sendOnly < 0 ? body : body.left(sendOnly);
    socket->write(out);
    socket->disconnectFromHost();
}

} // namespace tst
