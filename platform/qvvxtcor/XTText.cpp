#include <winsock2.h>
#include <windows.h>

#include "platform/qvvxtcor/XTText.h"

#include "platform/transport/TcpSocket.h"

namespace qvvxtcor {

std::wstring Wide(const qv::vks::StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

qv::vks::StringBase<> Text(const std::wstring& s)
{
    return qv::vks::StringBase<>(s.data(), static_cast<uint32_t>(s.size()));
}

// Invalid input is replaced as a whole by one U+FFFD, not byte by byte, so the result is never
// empty because of a decoding error.
qv::vks::StringBase<> TextFromUtf8(const std::string& utf8)
{
    std::wstring w;
    if (!Utf8ToWide(utf8, w))
        w = L"\xFFFD";
    return Text(w);
}

std::wstring HostNetworkName()
{
    if (!transport::EnsureWinsock())
        return std::wstring();
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0)
        return std::wstring();
    std::wstring out;
    return Utf8ToWide(name, out) ? out : std::wstring();
}

}  // namespace qvvxtcor
