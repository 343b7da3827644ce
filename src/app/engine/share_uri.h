#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// A share link read as a URI, with the rules the link parsers rely on: the user information exactly
// as written (escapes kept), the host in lower case (an IPv6 literal without its brackets), port 0
// when there is none, query names and values decoded as form fields ("+" is a blank), and the
// fragment as written except that characters a fragment may not hold are percent-encoded.
class ShareUri final {
public:
    // None when the text is not a URI of the form scheme://authority…, or its port is not a number.
    static std::optional<ShareUri> parse(QStringView text);

    const QString& scheme() const { return scheme_; }
    const QString& userInfo() const { return userInfo_; }
    bool hasUserInfo() const { return hasUserInfo_; }
    const QString& host() const { return host_; }
    int port() const { return port_; }
    const QString& path() const { return path_; }
    const QString& fragment() const { return fragment_; }

    // The value of the first parameter of that name; none when the query has no such name.
    std::optional<QString> query(QStringView name) const;
    // The first of the names that is present (also when its value is empty).
    std::optional<QString> query(std::initializer_list<QStringView> names) const;
    bool hasQuery(QStringView name) const { return query(name).has_value(); }

private:
    QString scheme_;
    QString userInfo_;
    bool hasUserInfo_ = false;
    QString host_;
    int port_ = 0;
    QString path_;
    QList<std::pair<QString, QString>> query_;
    QString fragment_;
};
