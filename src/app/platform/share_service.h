#pragma once

#include <QCoroTask>
#include <QString>

// Hands a text (an invite link, a code) to the user to pass on.
class ShareService {
public:
    virtual ~ShareService() = default;
    // True when the text was handed over.
    virtual QCoro::Task<bool> shareText(QString text, QString subject = {}) = 0;

    // The process-wide service: the host's (shares nothing before it is handed over).
    static ShareService& instance();
    // The caller keeps ownership; null restores the stand-in.
    static void setInstance(ShareService* service);
};
