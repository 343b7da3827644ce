#pragma once

#include "core/errors.h"
#include "panel/reply_body_limit.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// A complete HTTP answer, whatever its status.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // Header value by case-insensitive name; none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A failure below HTTP of one attempt, with the client's error code so that callers can tell a
// failure before anything was sent (refused, host not found, TLS handshake) from one after.
class HttpTransportError final : public NetworkError {
public:
    HttpTransportError(Kind kind, QNetworkReply::NetworkError code, QString message);
    QNetworkReply::NetworkError code() const { return code_; }
    // Nothing of the request can have reached the server.
    bool beforeSending() const;
    // The answer was a redirect that was not followed: one too many, or one to an address the
    // request may not go to (another origin, or from https to http).
    bool redirectRefused() const;

private:
    QNetworkReply::NetworkError code_;
};

struct HttpAttemptOptions {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // The whole attempt: connecting, sending and receiving the complete answer.
    std::chrono::milliseconds limit {20000};
    QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::SameOriginRedirectPolicy;
    // The largest body taken; a longer answer is cut off as it streams and the attempt throws
    // AnswerTooLargeError. Panel answers are small JSON documents: 8 MiB leaves room for notices
    // with inline pictures and still bounds what a hostile answer can make the program hold.
    qint64 maxBodyBytes = defaultMaxBodyBytes;

    static constexpr qint64 defaultMaxBodyBytes = 8 * 1024 * 1024;
};

// One request with a client of its own, made for the attempt and closed after it (no connection,
// cookie or cache is shared). Certificates are always checked and no proxy is used. A request with
// a body is never sent twice by the client on its own. Throws
// TimeoutError when the limit passes (the request is then aborted), AnswerTooLargeError past the body
// limit and HttpTransportError for every other failure below HTTP; any answer with a status, 4xx and 5xx included, is
// returned.
QCoro::Task<HttpResponse> httpAttempt(HttpAttemptOptions options);
