#include "velto/skstatic/IniTemporaryFile.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace velto {
namespace skstatic {

namespace {

uint64_t ToTicks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The native form of a path ("\??\C:\dir\file", "\??\UNC\server\share\file") that renaming
// through a handle takes; empty when the path cannot be converted.
std::wstring NativePath(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    const DWORD fullLength = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
    if (fullLength == 0)
        return std::wstring();
    std::vector<wchar_t> full(fullLength);
    const DWORD got = GetFullPathNameW(wide.data(), fullLength, full.data(), nullptr);
    if (got == 0 || got >= fullLength)
        return std::wstring();
    const std::wstring f(full.data(), got);
    if (f.compare(0, 4, L"\\\\?\\") == 0)
        return L"\\??\\" + f.substr(4);
    if (f.compare(0, 2, L"\\\\") == 0)
        return L"\\??\\UNC\\" + f.substr(2);
    return L"\\??\\" + f;
}

}  // namespace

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
    const bool deletedByClose = markedForDeletion_;
    file_.Close();
    if (created_ && !deletedByClose)
        DeleteFileA(name_.c_str());
}

bool IniTemporaryFile::SetDeleteOnClose(bool remove)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = remove ? TRUE : FALSE;
    if (!SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &disposition, sizeof disposition))
        return false;
    markedForDeletion_ = remove;
    return true;
}

bool IniTemporaryFile::RemoveIfAbandoned(const std::string& name)
{
    // Opening without sharing fails while any other handle is open: a writer still at work
    // keeps its file. A closed file that is young may be between its writer's close and rename.
    qv::vks::osdep::ScopedHandle probe(CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.IsValid())
        return false;
    FILETIME written, now;
    if (!GetFileTime(probe.Get(), nullptr, nullptr, &written))
        return false;
    GetSystemTimeAsFileTime(&now);
    const uint64_t age = ToTicks(now) - ToTicks(written);  // 100 ns ticks
    if (ToTicks(now) < ToTicks(written) || age < static_cast<uint64_t>(kAbandonedAfterMs) * 10000u)
        return false;
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(probe.Get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool IniTemporaryFile::Create(const std::string& target)
{
    for (unsigned n = 0; n < kNameCount; ++n) {
        std::string name = NameFor(target, n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                file_.Reset(h);
                name_.swap(name);
                target_ = target;
                created_ = true;
                // Where the file system cannot mark it, the destructor still deletes it.
                SetDeleteOnClose(true);
                return true;
            }
            const DWORD error = GetLastError();
            // A name marked for deletion by a save still at work answers access denied.
            const bool taken =
                error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                (error == ERROR_ACCESS_DENIED && GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES);
            if (!taken)
                return false;
            // The next attempt at this name is worth it only if a dead save's file was removed.
            if (attempt > 0 || !RemoveIfAbandoned(name))
                break;
        }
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

bool IniTemporaryFile::RenameOverTarget()
{
    const std::wstring native = NativePath(target_);
    if (native.empty())
        return false;
    const size_t nameBytes = native.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, native.data(), nameBytes);
    return SetFileInformationByHandle(file_.Get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

bool IniTemporaryFile::ReplaceTarget()
{
    if (!created_)
        return false;
    if (!markedForDeletion_) {
        // No deletion mark: the plain way, by name once closed.
        if (!file_.Close())
            return false;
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
    // The mark comes off only for the rename; a save killed in between leaves the file behind,
    // closed and aging, for a later save to remove.
    for (DWORD attempt = 0;; ++attempt) {
        if (!SetDeleteOnClose(false))
            return false;
        if (RenameOverTarget()) {
            created_ = false;
            FlushFileBuffers(file_.Get());
            return file_.Close();
        }
        const DWORD error = GetLastError();
        SetDeleteOnClose(true);
        // A reader that has the target open for a moment blocks the replacement: try a few times.
        if (attempt >= kReplaceAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
            return false;
        Sleep(10 * (attempt + 1));
    }
}

}  // namespace skstatic
}  // namespace velto
