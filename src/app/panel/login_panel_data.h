#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

// One promotion of the sign-in page's information panel.
struct LoginPanelItem final {
    QString title;
    QString text;
    friend bool operator==(const LoginPanelItem&, const LoginPanelItem&) = default;
};

// The content of the information panel beside the sign-in form: a notice and up to three
// promotions.
struct LoginPanelData final {
    static constexpr qsizetype maxPromos = 3;
    static constexpr qsizetype maxTextLength = 300;

    std::optional<QString> noticeTitle;
    std::optional<QString> noticeText;
    QList<LoginPanelItem> promos;
    // The program's own texts (LoginPanelService::builtIn), in the language of the moment they
    // were made: a change of language asks for them again.
    bool builtIn = false;

    bool hasNotice() const
    {
        return (noticeTitle && !noticeTitle->isEmpty()) || (noticeText && !noticeText->isEmpty());
    }

    // The panel's "data": a "notice" object ("title", "text") and a "promos" list of objects, of
    // which only the first three are looked at. None when `data` is not an object.
    static std::optional<LoginPanelData> fromJson(const Json& data);

    // A panel text as shown: its text form, trimmed, cut to 300 UTF-16 units.
    static QString cleanText(const Json* value);

    friend bool operator==(const LoginPanelData&, const LoginPanelData&) = default;
};

// The panel's answer for that panel: the content read from "data", and "data" as sent, which the
// sign-in page keeps as its cache (keys the reader ignores included).
struct LoginPanelAnswer final {
    LoginPanelData content;
    Json data;
};
