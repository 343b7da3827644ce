#pragma once

#include "core/json.h"
#include "engine/server_node.h"

#include <QString>

#include <exception>
#include <optional>

// Clash-style YAML node lists. Only the "proxies" list is read. YAML values are typed by the YAML
// 1.2 core schema (plain scalars become numbers, truth values or null; quoted ones stay text), and
// the reading is bounded in depth, node count and text size, so alias bombs and self-referencing
// anchors are refused instead of exhausting memory or the stack.
struct ClashYamlLimits {
    int maxDepth = 64;
    // Nodes the document may make: this many, and one more for each byte of its text. A document
    // without aliases makes at most about one node a byte, so only repeated aliases go past it.
    qint64 maxNodes = 200'000;
    qint64 maxScalarBytes = 32 * 1024 * 1024;
    qint64 maxTextBytes = 16 * 1024 * 1024;
};

class ClashYaml final {
public:
    ClashYaml() = delete;
    using Limits = ClashYamlLimits;

    // A document that is a map but goes past the limits (too large, too deep, or aliases that
    // expand past the node budget): it cannot be read, and says so rather than giving no node.
    struct PastLimits : std::exception {
        const char* what() const noexcept override { return "the Clash list goes past the reading limits"; }
    };

    // The nodes of the document's "proxies" list in order; empty for a document that is no Clash
    // list (not YAML, not a map, no list of proxies). Bad entries are skipped. Throws PastLimits.
    static ServerNodeList parse(const QString& text, const Limits& limits = Limits());

    // The "proxies" value of the document as JSON; none when the document cannot be read, is not a
    // map or has no list of proxies. Throws PastLimits.
    static std::optional<Json> proxiesOf(const QString& text, const Limits& limits = Limits());
};
