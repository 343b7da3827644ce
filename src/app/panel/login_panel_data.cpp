#include "panel/login_panel_data.h"

#include "core/json_readers.h"

QString LoginPanelData::cleanText(const Json* value)
{
    QString text;
    if (value && (value->is_object() || value->is_array()))
        text = json::dump(*value);
    else
        text = json::asString(value);
    text = text.trimmed();
    if (text.size() > maxTextLength) {
        text.truncate(maxTextLength);
        // Never leave half of a surrogate pair at the cut.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

std::optional<LoginPanelData> LoginPanelData::fromJson(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;

    LoginPanelData result;
    if (const Json* notice = json::member(data, "notice"); notice && notice->is_object()) {
        result.noticeTitle = cleanText(json::member(*notice, "title"));
        result.noticeText = cleanText(json::member(*notice, "text"));
    }
    if (const Json* promos = json::member(data, "promos"); promos && promos->is_array()) {
        const qsizetype count = std::min<qsizetype>(qsizetype(promos->size()), maxPromos);
        for (qsizetype i = 0; i < count; ++i) {
            const Json& entry = (*promos)[size_t(i)];
            if (!entry.is_object())
                continue;
            LoginPanelItem item {cleanText(json::member(entry, "title")), cleanText(json::member(entry, "text"))};
            if (!item.title.isEmpty() || !item.text.isEmpty())
                result.promos.append(std::move(item));
        }
    }
    return result;
}
