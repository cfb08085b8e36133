/*
 * Turns the map file's text into machine lists, names and timings, and picks the machine a given
 * name stands for. Parse cuts the text into lines and the lines into blank-separated tokens, then
 * chooses by keyword and token count; a line that does not fit is skipped, so one bad entry leaves
 * the others usable. ResolveMapMachine searches a machine list and gets name comparison and host
 * name lookup as functions from its caller.
 */
#include "platform/transport/ParsedNetworkMap.h"

#include "platform/transport/NetworkMapCache.h"
#include "platform/transport/Utf8Conversion.h"

#include <cstring>

namespace transport {

namespace {

std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool ParseNumber(const std::string& text, std::uint32_t max, std::uint32_t& out)
{
    // Ten digits are enough for a 32-bit value and keep v below 10,000,000,000, so the 64-bit sum
    // cannot overflow. On failure out is left untouched.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// "a.b.c.d:port", every part decimal, port not 0.
bool ParseEndpoint(const std::string& text, Endpoint& out)
{
    std::size_t colon = text.rfind(':');
    std::uint32_t port;
    if (colon == std::string::npos || !ParseNumber(text.substr(colon + 1), 65535, port) || port == 0)
        return false;
    std::uint8_t bytes[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = i < 3 ? text.find('.', pos) : colon;
        std::uint32_t part;
        if (end == std::string::npos || end > colon || !ParseNumber(text.substr(pos, end - pos), 255, part))
            return false;
        bytes[i] = static_cast<std::uint8_t>(part);
        pos = end + 1;
    }
    // Copied as bytes, so the first part lies at the lowest address: network byte order, whatever
    // the host's.
    std::memcpy(&out.ipv4, bytes, 4);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

bool Name(const std::string& utf8, std::wstring& out) { return Utf8ToWide(utf8, out) && !out.empty(); }

}  // namespace

ParsedNetworkMap ParsedNetworkMap::Load() { return *NetworkMapCache::Instance().Get(); }

ParsedNetworkMap ParsedNetworkMap::Parse(const std::string& utf8)
{
    ParsedNetworkMap map;
    // Skips a UTF-8 byte order mark, which would otherwise stick to the first keyword.
    std::size_t pos = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < utf8.size()) {
        std::size_t end = utf8.find('\n', pos);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        // For a last line without a newline this goes one past the size, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> t = Tokens(line);
        // Tokens returns no empty strings, so t[0] has a first character. Only a # that starts the
        // line's first token makes a comment; later ones are ordinary text.
        if (t.empty() || t[0][0] == '#')
            continue;
        const std::string& key = t[0];
        std::wstring name;
        std::uint32_t number;
        if ((key == "machine" || key == "xt-machine") && t.size() == 3) {
            MapMachine m;
            if (Name(t[1], m.name) && ParseEndpoint(t[2], m.directory))
                (key == "machine" ? map.machines : map.xtMachines).push_back(std::move(m));
        } else if (t.size() != 2) {
            continue;
        } else if (key == "local" && Name(t[1], name)) {
            // A repeated key replaces the earlier value, here and for the timings below, while the
            // name lists grow.
            map.localMachine = name;
        } else if (key == "master" && Name(t[1], name)) {
            map.masterServers.push_back(name);
        } else if (key == "user-machine-name" && Name(t[1], name)) {
            map.userMachineNames.push_back(name);
        } else if (key == "host-machine-name" && Name(t[1], name)) {
            map.hostMachineNames.push_back(name);
        } else if (key == "timeout-ms" && ParseNumber(t[1], 600000, number)) {
            map.timeoutMs = number;
        } else if (key == "refresh-ms" && ParseNumber(t[1], 3600000, number)) {
            map.refreshMs = number;
        } else if (key == "retry-ms" && ParseNumber(t[1], 3600000, number)) {
            map.retryMs = number;
        }
    }
    return map;
}

// Looks for name in the list first; only when that fails can localhost, an alias or the host name
// stand for localMachine. The result points into machines, so it is valid only while that vector
// is unchanged. It is null when name is empty or unknown, or when a local name is given and
// localMachine is empty or not listed.
const MapMachine* ResolveMapMachine(const std::vector<MapMachine>& machines, const std::wstring& localMachine,
                                    const std::vector<std::wstring>& aliases, const std::wstring& name,
                                    bool (*sameName)(const std::wstring&, const std::wstring&),
                                    std::wstring (*hostName)())
{
    auto find = [&](const std::wstring& n) -> const MapMachine* {
        for (const MapMachine& m : machines)
            if (sameName(m.name, n))
                return &m;
        return nullptr;
    };
    if (name.empty())
        return nullptr;
    if (const MapMachine* m = find(name))
        return m;
    if (localMachine.empty())
        return nullptr;
    bool local = sameName(name, L"localhost");
    for (const std::wstring& alias : aliases)
        local = local || sameName(name, alias);
    // The host name is asked for only when neither localhost nor an alias matched; an empty answer
    // matches nothing.
    if (!local) {
        std::wstring host = hostName();
        local = !host.empty() && sameName(name, host);
    }
    return local ? find(localMachine) : nullptr;
}

}  // namespace transport
