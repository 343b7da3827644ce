#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

// A share link read as a URI, with the rules the link parsers rely on: the user information exactly
// as written (escapes kept), the host in lower case (an IPv6 literal without its brackets), port 0
// when there is none, query names and values percent-decoded (a "+" stays a "+": base64 keys hold
// it), and the fragment as written except that characters a fragment may not hold are
// percent-encoded.
//
// It refers to the text it was read from, which must outlive it; parts are cut out on request.
class ShareUri final {
public:
    // None when the text is not a URI of the form scheme://authority…, or its port is not a number.
    static std::optional<ShareUri> parse(QStringView text);

    QString scheme() const { return scheme_.toString().toLower(); }
    QStringView userInfo() const { return userInfo_; }
    QString host() const;
    int port() const { return port_; }
    QStringView path() const { return path_; }
    QString fragment() const;
    // The fragment as written when it holds nothing to encode (the usual case), else none.
    std::optional<QStringView> plainFragment() const;
    QStringView rawFragment() const { return fragment_; }

    // The value of the first parameter of that name; none when the query has no such name.
    std::optional<QString> query(QStringView name) const;
    // The first of the names that is present (also when its value is empty).
    std::optional<QString> query(std::initializer_list<QStringView> names) const;
    // The same as UTF-8, for values that go into JSON.
    std::optional<std::string> queryUtf8(std::initializer_list<QStringView> names) const;
    bool hasQuery(QStringView name) const { return find(name) != nullptr; }
    qsizetype queryCount() const { return query_.size(); }

private:
    QStringView scheme_;
    QStringView userInfo_;
    QStringView host_;
    int port_ = 0;
    QStringView path_;
    // The query's (name, value) pairs as written; decoded when asked for.
    struct Parameter {
        QStringView name;
        QStringView value;
        bool nameEncoded;
    };
    QVarLengthArray<Parameter, 24> query_;
    const Parameter* find(QStringView name) const;
    const Parameter* find(std::initializer_list<QStringView> names) const;
    QStringView fragment_;
};
