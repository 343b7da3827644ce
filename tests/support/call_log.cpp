/*
 * Stores calls unprefixed; a journal, if set, is borrowed and gets prefixed copies.
 */
#include "support/call_log.h"

namespace tst {

CallLog::CallLog(QString prefix)
    : prefix_(std::move(prefix))
{
}

void CallLog::record(const QString& call)
{
    calls_ << call;
    if (journal_)
        *journal_ << prefix_ + u'.' + call;
}

} // namespace tst
