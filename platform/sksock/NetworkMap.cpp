#include <windows.h>

#include "platform/sksock/NetworkMap.h"

#include "platform/sksock/Text.h"
#include "qv/vks/osdep/ScopedHandle.h"

#include <cstring>

namespace sksock {

namespace {

constexpr DWORD kMaxMapFileSize = 1u << 20;

bool ReadWholeFile(const std::wstring& path, std::string& out)
{
    qv::vks::osdep::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxMapFileSize)
        return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    if (!out.empty() &&
        (!ReadFile(file.Get(), &out[0], static_cast<DWORD>(out.size()), &done, nullptr) || done != out.size()))
        return false;
    return true;
}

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

// "a.b.c.d:port", every part decimal.
bool ParseEndpoint(const std::string& text, net::Endpoint& out)
{
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::uint32_t port;
    if (!ParseNumber(text.substr(colon + 1), 65535, port) || port == 0)
        return false;
    std::uint8_t bytes[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = i < 3 ? text.find('.', pos) : colon;
        if (end == std::string::npos || end > colon)
            return false;
        std::uint32_t part;
        if (!ParseNumber(text.substr(pos, end - pos), 255, part))
            return false;
        bytes[i] = static_cast<std::uint8_t>(part);
        pos = end + 1;
    }
    std::memcpy(&out.ipv4, bytes, 4);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

bool Name(const std::string& utf8, std::wstring& out) { return Utf8ToWide(utf8, out) && !out.empty(); }

}  // namespace

NetworkMap NetworkMap::Load()
{
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(kVariable, buffer, MAX_PATH + 1);
    std::wstring path;
    if (n == 0)
        return NetworkMap();
    if (n <= MAX_PATH) {
        path.assign(buffer, n);
    } else {
        path.resize(n);
        DWORD m = GetEnvironmentVariableW(kVariable, &path[0], n);
        if (m == 0 || m >= n)
            return NetworkMap();
        path.resize(m);
    }
    std::string text;
    if (!ReadWholeFile(path, text))
        return NetworkMap();
    return Parse(text);
}

NetworkMap NetworkMap::Parse(const std::string& utf8)
{
    NetworkMap map;
    std::size_t pos = 0;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < utf8.size()) {
        std::size_t end = utf8.find('\n', pos);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> t = Tokens(line);
        if (t.empty() || t[0][0] == '#')
            continue;
        const std::string& key = t[0];
        std::wstring name;
        std::uint32_t number;
        if (key == "machine" && t.size() == 3) {
            MapMachine m;
            if (Name(t[1], m.name) && ParseEndpoint(t[2], m.directory))
                map.machines.push_back(std::move(m));
        } else if (t.size() != 2) {
            continue;
        } else if (key == "local" && Name(t[1], name)) {
            map.localMachine = name;
        } else if (key == "master" && Name(t[1], name)) {
            map.masterServers.push_back(name);
        } else if (key == "user-machine-name" && Name(t[1], name)) {
            map.hasUserMachineName = true;
            map.userMachineName = name;
        } else if (key == "host-machine-name" && Name(t[1], name)) {
            map.hasHostMachineName = true;
            map.hostMachineName = name;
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

const MapMachine* NetworkMap::Find(const std::wstring& name) const
{
    for (const MapMachine& m : machines)
        if (SameName(m.name, name))
            return &m;
    return nullptr;
}

const MapMachine* NetworkMap::Resolve(const std::wstring& name) const
{
    if (name.empty())
        return nullptr;
    if (const MapMachine* m = Find(name))
        return m;
    if (localMachine.empty())
        return nullptr;
    bool local = SameName(name, L"localhost") || (hasUserMachineName && SameName(name, userMachineName)) ||
                 (hasHostMachineName && SameName(name, hostMachineName));
    if (!local) {
        std::wstring host = HostNetworkName();
        local = !host.empty() && SameName(name, host);
    }
    return local ? Find(localMachine) : nullptr;
}

}  // namespace sksock
