// A downloaded subscription body, read as the subscription service reads it, and every node it
// gives turned into both cores' outbounds.

#include "core/errors.h"
#include "engine/subscription_service.h"
#include "node_outbounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the declared charset, as a server's Content-Type would.
    if (size == 0)
        return 0;
    static const QByteArray types[] = {"text/plain", "text/plain; charset=utf-8", "text/plain; charset=us-ascii"};
    const QByteArray& type = types[data[0] % 3];
    QString text;
    try {
        text = SubscriptionService::decodeBody(fuzz::bytes(data + 1, size - 1), type);
    } catch (const Error&) {
        return 0;
    }
    try {
        fuzz::outbounds(SubscriptionService::parseNodes(text));
    } catch (const FormatError&) {
        // A Clash list past the reading limits.
    }
    return 0;
}
