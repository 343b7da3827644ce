// geodat: writes the domain and address sets of a category file as the cores' binary rule files.
//
//   geodat --source categories.txt [--geosite out.dat]... [--geoip out.dat]... [--list NAME out.txt]...
//
// geosite files are a GeoSiteList and geoip files a GeoIPList in protobuf wire format:
//   GeoSiteList { repeated GeoSite entry = 1; }
//   GeoSite     { string country_code = 1; repeated Domain domain = 2; }
//   Domain      { Type type = 1; string value = 2; repeated Attribute attribute = 3; }
//                 Type: Plain (keyword) = 0, Regex = 1, Domain = 2, Full = 3
//   Attribute   { string key = 1; bool bool_value = 2; }
//   GeoIPList   { repeated GeoIP entry = 1; }
//   GeoIP       { string country_code = 1; repeated CIDR cidr = 2; }
//   CIDR        { bytes ip = 1; uint32 prefix = 2; }
// A --list file holds the domains of one geosite category, one per line.
// Only plain C++ here: the tool runs on the build machine before anything else is built.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Domain {
    int type = 2;
    std::string value;
    std::vector<std::string> attributes;
};

struct Cidr {
    std::string ip; // 4 or 16 bytes
    int prefix = 0;
};

struct Site {
    std::string code;
    std::vector<Domain> domains;
};

struct IpSet {
    std::string code;
    std::vector<Cidr> cidrs;
};

struct Source {
    std::vector<Site> sites;
    std::vector<IpSet> ips;
};

class ParseError : public std::runtime_error {
public:
    ParseError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message)
    {
    }
};

std::string trim(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::optional<std::string> parseIpv4(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + unsigned(text[pos++] - '0');
        if (pos == start || value > 255)
            return std::nullopt;
        out.push_back(char(value));
    }
    if (pos != text.size())
        return std::nullopt;
    return out;
}

std::optional<std::string> parseIpv6(const std::string& text)
{
    auto groups = [](const std::string& part, std::vector<uint16_t>& out) {
        if (part.empty())
            return true;
        std::string item;
        std::istringstream in(part);
        while (std::getline(in, item, ':')) {
            if (item.empty() || item.size() > 4)
                return false;
            unsigned value = 0;
            for (char c : item) {
                int digit = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f')       ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')       ? c - 'A' + 10
                                                   : -1;
                if (digit < 0)
                    return false;
                value = value * 16 + unsigned(digit);
            }
            out.push_back(uint16_t(value));
        }
        return part.back() != ':';
    };
    std::vector<uint16_t> head, tail;
    const auto gap = text.find("::");
    if (gap == std::string::npos) {
        if (!groups(text, head) || head.size() != 8)
            return std::nullopt;
    } else {
        if (text.find("::", gap + 1) != std::string::npos)
            return std::nullopt;
        if (!groups(text.substr(0, gap), head) || !groups(text.substr(gap + 2), tail))
            return std::nullopt;
        if (head.size() + tail.size() > 7)
            return std::nullopt;
        head.resize(8 - tail.size(), 0);
        head.insert(head.end(), tail.begin(), tail.end());
    }
    std::string out;
    for (uint16_t g : head) {
        out.push_back(char(g >> 8));
        out.push_back(char(g & 0xff));
    }
    return out;
}

Cidr parseCidr(int line, const std::string& text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        throw ParseError(line, "CIDR block without a prefix: " + text);
    const std::string address = text.substr(0, slash);
    const std::string prefix = text.substr(slash + 1);
    auto ip = address.find(':') == std::string::npos ? parseIpv4(address) : parseIpv6(address);
    if (!ip)
        throw ParseError(line, "not an IP address: " + address);
    if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos)
        throw ParseError(line, "bad prefix: " + prefix);
    const int bits = std::stoi(prefix);
    if (bits > int(ip->size() * 8))
        throw ParseError(line, "prefix too long: " + text);
    // The cores take the network address; host bits must be clear so the file says what it means.
    for (int bit = bits; bit < int(ip->size() * 8); ++bit) {
        if ((uint8_t((*ip)[size_t(bit / 8)]) >> (7 - bit % 8)) & 1)
            throw ParseError(line, "host bits set in " + text);
    }
    return {*ip, bits};
}

Source parse(std::istream& in)
{
    Source source;
    enum class Section { None, Site, Ip } section = Section::None;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string text = trim(raw);
        if (text.empty() || text[0] == '#')
            continue;
        if (text.front() == '[') {
            if (text.back() != ']')
                throw ParseError(line, "unclosed section header");
            const auto head = words(text.substr(1, text.size() - 2));
            if (head.size() != 2)
                throw ParseError(line, "section header must be [geosite NAME] or [geoip NAME]");
            if (head[0] == "geosite") {
                section = Section::Site;
                source.sites.push_back({head[1], {}});
            } else if (head[0] == "geoip") {
                section = Section::Ip;
                source.ips.push_back({head[1], {}});
            } else {
                throw ParseError(line, "unknown section kind: " + head[0]);
            }
            continue;
        }
        const auto parts = words(text);
        if (section == Section::Site) {
            static const std::pair<const char*, int> kinds[]
                = {{"keyword", 0}, {"regexp", 1}, {"domain", 2}, {"full", 3}};
            Domain domain;
            domain.type = -1;
            for (const auto& [name, type] : kinds) {
                if (parts[0] == name)
                    domain.type = type;
            }
            if (domain.type < 0 || parts.size() < 2)
                throw ParseError(line, "expected keyword|regexp|domain|full and a value");
            domain.value = parts[1];
            for (size_t i = 2; i < parts.size(); ++i) {
                if (parts[i].size() < 2 || parts[i][0] != '@')
                    throw ParseError(line, "attributes are written @name");
                domain.attributes.push_back(parts[i].substr(1));
            }
            source.sites.back().domains.push_back(std::move(domain));
        } else if (section == Section::Ip) {
            if (parts.size() != 1)
                throw ParseError(line, "one CIDR block per line");
            source.ips.back().cidrs.push_back(parseCidr(line, parts[0]));
        } else {
            throw ParseError(line, "entry outside a section");
        }
    }
    return source;
}

// Protobuf wire format: only varints and length-delimited fields are needed.
void putVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

void putVarintField(std::string& out, int field, uint64_t value)
{
    putVarint(out, uint64_t(field) << 3);
    putVarint(out, value);
}

void putBytesField(std::string& out, int field, const std::string& bytes)
{
    putVarint(out, (uint64_t(field) << 3) | 2);
    putVarint(out, bytes.size());
    out += bytes;
}

std::string encodeGeoSite(const Source& source)
{
    std::string list;
    for (const Site& site : source.sites) {
        std::string entry;
        putBytesField(entry, 1, site.code);
        for (const Domain& d : site.domains) {
            std::string domain;
            if (d.type != 0)
                putVarintField(domain, 1, uint64_t(d.type));
            putBytesField(domain, 2, d.value);
            for (const std::string& a : d.attributes) {
                std::string attribute;
                putBytesField(attribute, 1, a);
                putVarintField(attribute, 2, 1);
                putBytesField(domain, 3, attribute);
            }
            putBytesField(entry, 2, domain);
        }
        putBytesField(list, 1, entry);
    }
    return list;
}

std::string encodeGeoIp(const Source& source)
{
    std::string list;
    for (const IpSet& set : source.ips) {
        std::string entry;
        putBytesField(entry, 1, set.code);
        for (const Cidr& c : set.cidrs) {
            std::string cidr;
            putBytesField(cidr, 1, c.ip);
            if (c.prefix != 0)
                putVarintField(cidr, 2, uint64_t(c.prefix));
            putBytesField(entry, 2, cidr);
        }
        putBytesField(list, 1, entry);
    }
    return list;
}

std::string domainList(const Source& source, const std::string& code)
{
    for (const Site& site : source.sites) {
        if (site.code != code)
            continue;
        std::string out;
        for (const Domain& d : site.domains)
            out += d.value + "\n";
        return out;
    }
    throw std::runtime_error("no geosite category " + code);
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, path);
}

int usage()
{
    std::cerr << "usage: geodat --source FILE [--geosite OUT]... [--geoip OUT]... [--list NAME OUT]...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string sourcePath;
    std::vector<std::string> geositeOut, geoipOut;
    std::vector<std::pair<std::string, std::string>> listOut;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg);
            return argv[++i];
        };
        try {
            if (arg == "--source") {
                sourcePath = next();
            } else if (arg == "--geosite") {
                geositeOut.push_back(next());
            } else if (arg == "--geoip") {
                geoipOut.push_back(next());
            } else if (arg == "--list") {
                std::string name = next();
                listOut.emplace_back(name, next());
            } else {
                return usage();
            }
        } catch (const std::invalid_argument&) {
            return usage();
        }
    }
    if (sourcePath.empty())
        return usage();

    try {
        std::ifstream in(sourcePath);
        if (!in)
            throw std::runtime_error("cannot open " + sourcePath);
        const Source source = parse(in);
        for (const auto& out : geositeOut)
            writeFile(out, encodeGeoSite(source));
        for (const auto& out : geoipOut)
            writeFile(out, encodeGeoIp(source));
        for (const auto& [name, out] : listOut)
            writeFile(out, domainList(source, name));
    } catch (const std::exception& e) {
        std::cerr << "geodat: " << sourcePath << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
