#pragma once

#include "core/json.h"
#include "engine/server_node.h"

#include <QString>

#include <optional>

// Clash-style YAML node lists. Only the "proxies" list is read. YAML values are typed by the YAML
// 1.2 core schema (plain scalars become numbers, truth values or null; quoted ones stay text), and
// the reading is bounded in depth, node count and text size, so alias bombs and self-referencing
// anchors are refused instead of exhausting memory or the stack.
struct ClashYamlLimits {
    int maxDepth = 64;
    qint64 maxNodes = 200'000;
    qint64 maxScalarBytes = 32 * 1024 * 1024;
    qint64 maxTextBytes = 16 * 1024 * 1024;
};

class ClashYaml final {
public:
    ClashYaml() = delete;
    using Limits = ClashYamlLimits;

    // The nodes of the document's "proxies" list in order; empty for an unreadable document. Bad
    // entries are skipped.
    static ServerNodeList parse(const QString& text, const Limits& limits = Limits());

    // The "proxies" value of the document as JSON; none when the document cannot be read, is not a
    // map, or goes past the limits.
    static std::optional<Json> proxiesOf(const QString& text, const Limits& limits = Limits());
};
