/*
 * Tests whether VELTO_NETWORK_MAP names a file that opens for reading and prints at most one
 * warning; the caller gets no answer.
 */
#include "NetworkMapWarning.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "ScopedFile.h"
#include "TextEncoding.h"

void WarnAboutNetworkMap()
{
    const DWORD n = GetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr, 0);
    if (n == 0) {
        std::fputs("velto-browse: warning: VELTO_NETWORK_MAP is not set: no machine can be found\n", stderr);
        return;
    }
    // The first call counts the terminating null and the second does not: a path of 10 characters
    // gives 11, then 10, and resize drops the spare null.
    std::wstring path(n, L'\0');
    path.resize(GetEnvironmentVariableW(L"VELTO_NETWORK_MAP", &path[0], n));
    const ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!file.Valid() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
        std::fprintf(stderr,
                     "velto-browse: warning: VELTO_NETWORK_MAP names no readable file (%s): no machine can be found\n",
                     ToUtf8(path).c_str());
}
