#include "engine/clash_yaml.h"

#include <QRegularExpression>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>

namespace {
struct LimitExceeded { };

// YAML 1.2 core schema for a plain scalar.
Json typedScalar(const std::string& text)
{
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return nullptr;
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression octal(QStringLiteral("^0o[0-7]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    static const QRegularExpression real(QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    static const QRegularExpression inf(QStringLiteral("^[-+]?\\.(inf|Inf|INF)$"));
    static const QRegularExpression nan(QStringLiteral("^\\.(nan|NaN|NAN)$"));
    if (text.size() > 64)
        return text;
    const QString q = QString::fromStdString(text);
    bool ok = false;
    if (decimal.match(q).hasMatch()) {
        const qint64 v = q.toLongLong(&ok, 10);
        if (ok)
            return v;
        return q.toDouble();
    }
    if (octal.match(q).hasMatch()) {
        const qint64 v = q.mid(2).toLongLong(&ok, 8);
        return ok ? Json(v) : Json(text);
    }
    if (hex.match(q).hasMatch()) {
        const qint64 v = q.mid(2).toLongLong(&ok, 16);
        return ok ? Json(v) : Json(text);
    }
    if (real.match(q).hasMatch())
        return q.toDouble();
    if (inf.match(q).hasMatch())
        return text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (nan.match(q).hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    return text;
}

bool keyIsText(const YAML::Node& key)
{
    return key.IsScalar() && (key.Tag() != "?" || typedScalar(key.Scalar()).is_string());
}

class Converter {
public:
    Converter(const ClashYaml::Limits& limits, qint64 maxNodes)
        : limits_(limits)
        , maxNodes_(maxNodes)
    {
    }

    Json convert(const YAML::Node& node, int depth)
    {
        if (depth > limits_.maxDepth || ++nodes_ > maxNodes_)
            throw LimitExceeded {};
        switch (node.Type()) {
        case YAML::NodeType::Null:
        case YAML::NodeType::Undefined:
            return nullptr;
        case YAML::NodeType::Scalar:
            return scalar(node);
        case YAML::NodeType::Sequence: {
            Json list = Json::array();
            for (const YAML::Node& item : node)
                list.push_back(convert(item, depth + 1));
            return list;
        }
        case YAML::NodeType::Map: {
            Json map = Json::object();
            for (const auto& entry : node) {
                const Json key = convert(entry.first, depth + 1);
                // Inner maps take any scalar key by its text; the proxy map itself checks its keys.
                std::string name;
                if (key.is_string())
                    name = key.get<std::string>();
                else if (key.is_primitive())
                    name = entry.first.Scalar();
                else
                    throw YAML::Exception(YAML::Mark::null_mark(), "complex key");
                map[name] = convert(entry.second, depth + 1);
            }
            return map;
        }
        }
        return nullptr;
    }

private:
    Json scalar(const YAML::Node& node)
    {
        const std::string& text = node.Scalar();
        bytes_ += qint64(text.size());
        if (bytes_ > limits_.maxScalarBytes)
            throw LimitExceeded {};
        if (node.Tag() != "?")
            return text; // quoted or explicitly tagged: text
        return typedScalar(text);
    }

    const ClashYaml::Limits& limits_;
    const qint64 maxNodes_;
    qint64 nodes_ = 0;
    qint64 bytes_ = 0;
};
} // namespace

std::optional<Json> ClashYaml::proxiesOf(const QString& text, const Limits& limits)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > limits.maxTextBytes)
        throw PastLimits {};
    try {
        const YAML::Node root = YAML::Load(utf8.toStdString());
        if (!root.IsMap())
            return std::nullopt;
        const YAML::Node proxies = root["proxies"];
        if (!proxies || !proxies.IsSequence())
            return std::nullopt;
        // The budget grows with the text, so a long list is read whole.
        Converter converter(limits, limits.maxNodes + utf8.size());
        Json list = Json::array();
        for (const YAML::Node& item : proxies) {
            // A proxy map with a key that is not text is dropped (null never makes a node).
            bool textKeys = true;
            if (item.IsMap())
                for (const auto& entry : item)
                    textKeys = textKeys && keyIsText(entry.first);
            list.push_back(textKeys ? converter.convert(item, 1) : Json(nullptr));
        }
        return list;
    } catch (const LimitExceeded&) {
        throw PastLimits {};
    } catch (const YAML::DeepRecursion&) {
        throw PastLimits {};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {
// A proxy written as JSON text, as deep as the YAML reading allows: the entry sits one level down
// in the list. None when it is not JSON or goes deeper (nothing that deep is built).
std::optional<Json> boundedJson(const std::string& text, const ClashYaml::Limits& limits)
{
    return json::parse(QByteArrayView(text.data(), qsizetype(text.size())),
        [&](int depth, bool container) { return !container || depth + 2 <= limits.maxDepth; });
}
} // namespace

ServerNodeList ClashYaml::parse(const QString& text, const Limits& limits)
{
    ServerNodeList nodes;
    const auto proxies = proxiesOf(text, limits);
    if (!proxies)
        return nodes;
    for (const Json& entry : *proxies) {
        std::optional<Json> map;
        if (entry.is_string()) {
            map = boundedJson(entry.get_ref<const std::string&>(), limits);
        } else if (entry.is_object()) {
            map = entry;
        }
        if (!map || !map->is_object())
            continue;
        try {
            if (ServerNodePtr node = ServerNode::fromClashConfig(*map))
                nodes.append(std::move(node));
        } catch (const std::exception&) {
            // A value of the wrong kind: this entry gives no node.
        }
    }
    return nodes;
}
