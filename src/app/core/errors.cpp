/*
 * Builds the text and type name of failures, for display and for the log. Each subclass passes its
 * bare message to Error, and those that override text() put a class-like prefix in front of it.
 * The two free functions take a caught exception of whatever type and rethrow it to find out which
 * it is.
 */
#include "core/errors.h"

#include <typeinfo>

Error::Error(QString message)
    : message_(std::move(message))
{
}
Error::~Error() = default;

// The bytes are built on the first call and kept in what_, so the returned pointer stays valid as
// long as this object does. text() is virtual, so a subclass's prefix is included.
const char* Error::what() const noexcept
{
    if (what_.isEmpty())
        what_ = text().toUtf8();
    return what_.constData();
}

TimeoutError::TimeoutError(QString message)
    : Error(std::move(message))
{
}
QString TimeoutError::text() const
{
    return QStringLiteral("TimeoutException: ") + message();
}

NetworkError::NetworkError(Kind kind, QString message)
    : Error(std::move(message))
    , kind_(kind)
{
}

QString NetworkError::text() const
{
    return QString::fromLatin1(typeName()) + QStringLiteral(": ") + message();
}

const char* NetworkError::typeName() const
{
    switch (kind_) {
    case Kind::socket:
        return "SocketException";
    case Kind::handshake:
        return "HandshakeException";
    case Kind::httpClient:
        return "ClientException";
    case Kind::protocol:
        return "HttpException";
    }
    // Reached only if kind_ holds none of the four enumerators.
    return "SocketException";
}

FormatError::FormatError(QString message)
    : Error(std::move(message))
{
}
QString FormatError::text() const
{
    return QStringLiteral("FormatException: ") + message();
}

TypeError::TypeError(QString message)
    : Error(std::move(message))
{
}

PlainException::PlainException(QString message, std::exception_ptr cause)
    : Error(std::move(message))
    , cause_(std::move(cause))
{
}
QString PlainException::text() const
{
    return QStringLiteral("Exception: ") + message();
}

QString failureLogText(std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

QString failureTypeName(std::exception_ptr failure)
{
    if (!failure)
        return {};
    // Error must be caught before its base std::exception, or its own typeName() would give way to
    // the implementation-defined typeid name.
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}
