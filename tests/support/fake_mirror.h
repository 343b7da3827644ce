#pragma once

#include "core/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QTcpSocket;

namespace tst {

// A rule-data mirror on 127.0.0.1 (a free port) for tests. It publishes files under "/rules/<name>"
// and serves "/rules/manifest.json" (version and, per file, sha256, size and version) with its
// Ed25519 signature "/rules/manifest.json.sig", signed with the test key in
// tests/data/ruledata/mirror_test_key.pem. Faults are scripted per file and for the manifest.
class FakeMirror final : public QAbstractHttpServer {
    Q_OBJECT

public:
    enum class Signature {
        Valid,
        OtherKey, // a valid signature by a key the client does not trust
        Corrupt, // one bit of a valid signature flipped
        NotBase64, // text that is no Base64
        Missing, // answered 404
    };
    enum class FileFault {
        None,
        WrongContent, // other bytes of the same length
        Truncated, // half the body, then the connection closes
        NotFound, // answered 404
        Hold, // kept unanswered until release()
    };

    explicit FakeMirror(QObject* parent = nullptr);
    ~FakeMirror() override;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QUrl origin() const;

    // Base64 of the test key's public half (what the client is built with in tests).
    static QString publicKey();
    // Base64 of the test key's signature of the bytes.
    static QString sign(QByteArrayView bytes);

    // Publishes a file: it is served and listed in the manifest with its real hash and size.
    void publish(const QString& name, const QByteArray& bytes, const Json& version = "1");
    void unpublish(const QString& name);
    void setVersion(const Json& version) { version_ = version; }
    // Replaces the manifest entry of one file (for instead a wrong "sha256" or "size").
    void setEntry(const QString& name, const Json& entry) { entryOverrides_[name] = entry; }
    // The manifest's bytes as served: generated from what is published, or the raw override.
    QByteArray manifest() const;
    void setRawManifest(std::optional<QByteArray> bytes) { rawManifest_ = std::move(bytes); }

    void setSignature(Signature mode) { signature_ = mode; }
    void setManifestStatus(int status) { manifestStatus_ = status; }
    void setFileFault(const QString& name, FileFault fault) { faults_[name] = fault; }
    // Answers the held requests of a file (as published at that moment, without the fault).
    void release(const QString& name);
    int held(const QString& name) const;

    // Closes the listening socket: from now on connections are refused.
    void stop();

    // Paths asked, oldest first ("/rules/manifest.json", …).
    const QStringList& requests() const { return requests_; }
    int count(const QString& path) const { return int(requests_.count(path)); }
    int fileRequests() const;
    void clearRequests() { requests_.clear(); }

signals:
    void requested(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void answer(QTcpSocket* socket, int status, const QByteArray& body, qsizetype sendOnly = -1);

    quint16 port_ = 0;
    Json version_ = "2025.06.01";
    QMap<QString, QByteArray> files_;
    QHash<QString, Json> versions_;
    QHash<QString, Json> entryOverrides_;
    QStringList order_;
    std::optional<QByteArray> rawManifest_;
    Signature signature_ = Signature::Valid;
    int manifestStatus_ = 200;
    QHash<QString, FileFault> faults_;
    QHash<QString, QList<QPointer<QTcpSocket>>> held_;
    QStringList requests_;
};

} // namespace tst
