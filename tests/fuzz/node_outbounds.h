#pragma once

// Every node of a list turned into both cores' outbounds; a node a core cannot carry is refused
// with an Error, anything else stops the run.

#include "core/errors.h"
#include "core/json.h"
#include "engine/server_node.h"
#include "engine/singbox_outbound.h"
#include "engine/xray_document.h"
#include "fuzz_check.h"

namespace fuzz {

inline void outbounds(const ServerNodeList& nodes)
{
    for (const ServerNodePtr& node : nodes) {
        check(node != nullptr, "a node list holds no empty node");
        (void)node->toString();
        try {
            (void)json::dumpBytes(XrayDocument::buildProxyOutbound(*node, std::nullopt));
        } catch (const Error&) {
        }
        try {
            (void)json::dumpBytes(SingboxOutbound::build(*node));
        } catch (const Error&) {
        }
    }
}

} // namespace fuzz
