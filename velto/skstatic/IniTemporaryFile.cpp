#include "velto/skstatic/IniTemporaryFile.h"

#include <windows.h>

#include <cstdio>

namespace velto {
namespace skstatic {

std::string IniTemporaryFile::NameFor(const std::string& target, unsigned n)
{
    // Drive and folder: everything up to the last separator, or a bare "X:" drive prefix.
    size_t cut = target.find_last_of("\\/");
    if (cut != std::string::npos)
        ++cut;
    else if (target.size() >= 2 && target[1] == ':')
        cut = 2;
    else
        cut = 0;
    char tail[32];
    std::snprintf(tail, sizeof tail, "ini$$%u.TMP", n);
    return target.substr(0, cut) + tail;
}

IniTemporaryFile::~IniTemporaryFile()
{
    file_.Close();
    if (created_)
        DeleteFileA(name_.c_str());
}

bool IniTemporaryFile::Create(const std::string& target)
{
    for (unsigned n = 0; n < kNameCount; ++n) {
        std::string name = NameFor(target, n);
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file_.Reset(h);
            name_.swap(name);
            target_ = target;
            created_ = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool IniTemporaryFile::WriteAndFlush(const std::string& bytes)
{
    if (!file_.IsValid())
        return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file_.Get(), p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    return FlushFileBuffers(file_.Get()) != FALSE;
}

bool IniTemporaryFile::ReplaceTarget()
{
    if (!created_ || !file_.Close())
        return false;
    // A reader that has the target open for a moment blocks the replacement: try a few times.
    for (DWORD attempt = 0;; ++attempt) {
        if (MoveFileExA(name_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            created_ = false;
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt >= kReplaceAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
            return false;
        Sleep(10 * (attempt + 1));
    }
}

}  // namespace skstatic
}  // namespace velto
