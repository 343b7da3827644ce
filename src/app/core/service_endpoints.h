#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// A loopback origin that stands in for every endpoint of the service; the composition root is
// given it (AppRoot::Provided::localOrigin) and holds it while it lives.
struct LocalOrigin {
    std::optional<QString> origin;
};

// Where the program reaches the service: the panel's built-in origin, the remote-configuration
// documents, the rule-data mirror and the exit-address echo services. Each is a build setting. A
// loopback origin given on the command line ("--local-origin=http://127.0.0.1:<port>") or in the
// environment (QUORVI_LOCAL_ORIGIN) stands in for all of them at once, so that a local stand-in of
// the service (the demo panel) answers everything; it is the only override the program accepts,
// and nothing that is not a loopback address is taken.
class ServiceEndpoints final {
public:
    static constexpr const char* argumentName = "--local-origin";
    static constexpr const char* environmentName = "QUORVI_LOCAL_ORIGIN";

    // The local origin the root holds, if any.
    static std::optional<QString> localOrigin();

    // The built-in panel origin, or the local origin.
    static QString panelOrigin();
    // Remote-configuration document URLs: the build's list, or "<local origin>/config.json".
    static QStringList remoteConfigUrls();
    // Origin of the rule-data mirror: https on the build's host, or the local origin.
    static QUrl rulesMirror();
    // The exit-address echo services in the order they are tried: the build's four, or
    // "<local origin>/ip".
    static QStringList exitEchoUrls();
    // The support chat's page, before its query: https on the build's chat host, or
    // "<local origin>/chat/embed/".
    static QString supportChatPage();
    // The edition's video page when the panel names none: the build's, or "<local origin>/video/".
    static QString defaultVideoPage();

    // "http://127.0.0.1:8080" for an http or https origin on a loopback address (127.0.0.0/8 or
    // ::1, written as an address) with an explicit port and nothing after it (an optional "/" aside); none for
    // anything else.
    static std::optional<QString> loopbackOrigin(const QString& text);

    // The override that the arguments (the last "--local-origin=<origin>" or "--local-origin
    // <origin>"), else the environment value, ask for. Something given that is no loopback
    // origin is refused with a log line; an accepted one is logged too.
    static LocalOrigin overrideFrom(const QStringList& arguments, const QString& environmentValue);
};
