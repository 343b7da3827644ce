// A fetched remote configuration document (plain or scrambled), read as the service reads it, then
// through the cache and back: the cached copy must read as the document did.

#include "panel/remote_config.h"
#include "core/errors.h"
#include "fuzz_check.h"
#include "panel/config_encryption.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString body = decoder.decode(fuzz::bytes(data, size));
    if (decoder.hasError())
        return 0;
    const auto document = json::parse(ConfigEncryption::smartDecrypt(body));
    if (!document || !document->is_object())
        return 0;
    RemoteConfig config;
    try {
        config = RemoteConfig::fromJson(*document);
    } catch (const Error&) {
        return 0;
    }
    const QString cached = json::dump(config.toJson());
    const auto reread = json::parse(cached);
    fuzz::check(reread && reread->is_object(), "the cached document is an object", cached);
    try {
        fuzz::check(RemoteConfig::fromJson(*reread) == config, "the cached document reads the same", cached);
    } catch (const Error&) {
        fuzz::fail("the cached document reads", cached);
    }
    return 0;
}
