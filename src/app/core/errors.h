#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The failures that screens and errorText tell apart. Every failure the program throws derives from
// Error; what() is the UTF-8 of text().
class Error : public std::exception {
public:
    explicit Error(QString message);
    ~Error() override;

    // The message as given (for format errors: a user text).
    const QString& message() const { return message_; }
    // The failure's text as it reads when shown or placed into a "{e}" slot.
    virtual QString text() const { return message_; }
    // The class name, for log lines that must not carry the message.
    virtual const char* typeName() const { return "Error"; }

    const char* what() const noexcept override;

private:
    QString message_;
    mutable QByteArray what_;
};

// An operation's time limit passed.
class TimeoutError : public Error {
public:
    explicit TimeoutError(QString message = QStringLiteral("Future not completed"));
    QString text() const override;
    const char* typeName() const override { return "TimeoutException"; }
};

// The network failed below HTTP: socket, name lookup, TLS handshake, HTTP client or protocol.
class NetworkError : public Error {
public:
    enum class Kind { socket, handshake, httpClient, protocol };
    NetworkError(Kind kind, QString message);
    Kind kind() const { return kind_; }
    QString text() const override;
    const char* typeName() const override;

private:
    Kind kind_;
};

// Input that cannot be read; the message is a user text.
class FormatError : public Error {
public:
    explicit FormatError(QString message);
    QString text() const override;
    const char* typeName() const override { return "FormatException"; }
};

// A value of the wrong kind where a record needs one kind.
class TypeError : public Error {
public:
    explicit TypeError(QString message);
    const char* typeName() const override { return "TypeError"; }
};

// A plain failure with a message; its text is "Exception: " followed by the message. An operation
// that words a failure it met in its own message ("获取节点失败：{e}") keeps that failure as the
// cause, so that a screen can still tell what it was.
class PlainException : public Error {
public:
    explicit PlainException(QString message, std::exception_ptr cause = nullptr);
    QString text() const override;
    const char* typeName() const override { return "Exception"; }
    const std::exception_ptr& cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// The raw text of any caught failure, for the log (a user text is errorText(), panel/error_text.h):
// Error::text(), else what() of a standard exception, else a fixed text for anything else.
QString failureLogText(std::exception_ptr failure);
// The type name of any caught failure (for log lines that may carry no message).
QString failureTypeName(std::exception_ptr failure);
