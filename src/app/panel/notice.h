#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A notice of the panel, shown on the home dashboard.
class Notice final {
public:
    static Notice fromJson(const Json& map);

    qint64 id() const { return id_; }
    const QString& title() const { return title_; }
    // HTML; see noticeHtmlToText.
    const QString& content() const { return content_; }
    const std::optional<QString>& img_url() const { return imgUrl_; }
    // Local date and time.
    const QDateTime& createdAt() const { return createdAt_; }
    const QStringList& tags() const { return tags_; }

    // A tag "弹窗" or "popup" (any case) asks for the notice to open by itself.
    bool isPopup() const;

private:
    static QStringList readTags(const Json* value);

    qint64 id_ = 0;
    QString title_;
    QString content_;
    std::optional<QString> imgUrl_;
    QDateTime createdAt_;
    QStringList tags_;
};

// A notice's HTML as plain text: tags dropped, line and block ends as line breaks, entities decoded,
// at most one empty line in a row.
QString noticeHtmlToText(const QString& html);
