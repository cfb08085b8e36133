#include <winsock2.h>
#include <windows.h>

#include "platform/sksock/Text.h"

#include "platform/transport/TcpSocket.h"

#include <climits>

namespace sksock {

bool WideToAnsi(const std::wstring& wide, std::string& out)
{
    out.clear();
    // Handled apart because the Windows call treats a length of 0 as an error, while an empty name
    // converts to an empty name.
    if (wide.empty())
        return true;
    if (wide.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy)
        return false;
    out.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr) ==
           n;
}

std::wstring HostNetworkName()
{
    if (!transport::EnsureWinsock())
        return std::wstring();
    char buffer[261] = {};
    if (gethostname(buffer, static_cast<int>(sizeof buffer - 1)) != 0)
        return std::wstring();
    const char* p = buffer;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* e = p;
    while (*e != '\0' && *e != ' ' && *e != '\t')
        ++e;
    std::string token(p, e);
    std::wstring out;
    if (token.empty() || token.size() > static_cast<std::size_t>(INT_MAX))
        return out;
    int n = MultiByteToWideChar(CP_ACP, 0, token.data(), static_cast<int>(token.size()), nullptr, 0);
    if (n <= 0)
        return out;
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, token.data(), static_cast<int>(token.size()), &out[0], n);
    return out;
}

}  // namespace sksock
