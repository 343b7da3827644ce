// A Clash YAML node list and the outbounds of its nodes.

#include "engine/clash_yaml.h"
#include "core/errors.h"
#include "engine/singbox_outbound.h"
#include "engine/xray_document.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ServerNodeList nodes;
    try {
        nodes = ClashYaml::parse(fuzz::utf8(data, size));
    } catch (const ClashYaml::PastLimits&) {
        return 0;
    }
    for (const ServerNodePtr& node : nodes) {
        fuzz::check(node != nullptr, "a node list holds no empty node");
        try {
            (void)json::dumpBytes(XrayDocument::buildProxyOutbound(*node, std::nullopt));
        } catch (const Error&) {
        }
        try {
            (void)json::dumpBytes(SingboxOutbound::build(*node));
        } catch (const Error&) {
        }
    }
    return 0;
}
