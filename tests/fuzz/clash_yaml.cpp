// A Clash YAML node list and the outbounds of its nodes.

#include "engine/clash_yaml.h"
#include "core/errors.h"
#include "node_outbounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ServerNodeList nodes;
    try {
        nodes = ClashYaml::parse(fuzz::utf8(data, size));
    } catch (const ClashYaml::PastLimits&) {
        return 0;
    }
    fuzz::outbounds(nodes);
    return 0;
}
