#include <windows.h>

#include "platform/qvvxtcor/XTNetworkMap.h"

#include "platform/qvvxtcor/XTText.h"

#include <cstring>

namespace qvvxtcor {

namespace {

constexpr DWORD kMaxMapFileSize = 1u << 20;

// One open file handle, closed with the object.
class ScopedFile {
public:
    explicit ScopedFile(HANDLE h)
        : h_(h)
    {
    }
    ~ScopedFile()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool ReadWholeFile(const std::wstring& path, std::string& out)
{
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxMapFileSize)
        return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    return out.empty() ||
           (ReadFile(file.get(), &out[0], static_cast<DWORD>(out.size()), &done, nullptr) && done == out.size());
}

std::vector<std::string> Words(const std::string& line)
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

// "a.b.c.d:port", every part decimal, port not 0.
bool ParseEndpoint(const std::string& text, sksock::net::Endpoint& out)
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
    std::memcpy(&out.ipv4, bytes, 4);
    out.port = static_cast<std::uint16_t>(port);
    return true;
}

bool Name(const std::string& utf8, std::wstring& out) { return Utf8ToWide(utf8, out) && !out.empty(); }

}  // namespace

XTNetworkMap XTNetworkMap::Load()
{
    std::wstring path(MAX_PATH + 1, L'\0');
    DWORD n = GetEnvironmentVariableW(L"VELTO_NETWORK_MAP", &path[0], static_cast<DWORD>(path.size()));
    if (n == 0)
        return XTNetworkMap();
    if (n > MAX_PATH) {
        path.assign(n, L'\0');
        DWORD m = GetEnvironmentVariableW(L"VELTO_NETWORK_MAP", &path[0], n);
        if (m == 0 || m >= n)
            return XTNetworkMap();
        n = m;
    }
    path.resize(n);
    std::string text;
    return ReadWholeFile(path, text) ? Parse(text) : XTNetworkMap();
}

XTNetworkMap XTNetworkMap::Parse(const std::string& utf8)
{
    XTNetworkMap map;
    std::size_t pos = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < utf8.size()) {
        std::size_t end = utf8.find('\n', pos);
        if (end == std::string::npos)
            end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        std::wstring name;
        std::uint32_t number;
        if (w[0] == "xt-machine" && w.size() == 3) {
            XTMapMachine m;
            if (Name(w[1], m.name) && ParseEndpoint(w[2], m.directory))
                map.machines.push_back(std::move(m));
        } else if (w.size() != 2) {
            continue;
        } else if (w[0] == "local" && Name(w[1], name)) {
            map.localMachine = name;
        } else if ((w[0] == "user-machine-name" || w[0] == "host-machine-name") && Name(w[1], name)) {
            map.aliases.push_back(name);
        } else if (w[0] == "timeout-ms" && ParseNumber(w[1], 600000, number)) {
            map.timeoutMs = number;
        } else if (w[0] == "refresh-ms" && ParseNumber(w[1], 3600000, number)) {
            map.refreshMs = number;
        } else if (w[0] == "retry-ms" && ParseNumber(w[1], 3600000, number)) {
            map.retryMs = number;
        }
    }
    return map;
}

const XTMapMachine* XTNetworkMap::Find(const std::wstring& name) const
{
    for (const XTMapMachine& m : machines)
        if (SameName(m.name, name))
            return &m;
    return nullptr;
}

const XTMapMachine* XTNetworkMap::Resolve(const std::wstring& name) const
{
    if (name.empty())
        return nullptr;
    if (const XTMapMachine* m = Find(name))
        return m;
    if (localMachine.empty())
        return nullptr;
    bool local = SameName(name, L"localhost");
    for (const std::wstring& alias : aliases)
        local = local || SameName(name, alias);
    if (!local) {
        std::wstring host = HostNetworkName();
        local = !host.empty() && SameName(name, host);
    }
    return local ? Find(localMachine) : nullptr;
}

}  // namespace qvvxtcor
