#include "velto/skstatic/IniTemporaryFile.h"
#include "qv/vks/osdep/ScopedFindHandle.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace velto {
namespace skstatic {

namespace {

const uint64_t kTicksPerMs = 10000;  // FILETIME counts 100 ns

uint64_t ToTicks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

FILETIME FromTicks(uint64_t ticks)
{
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// True when written lies kAbandonedAfterMs or more before now; a time ahead of now is young.
bool IsOld(const FILETIME& written, const FILETIME& now)
{
    const uint64_t w = ToTicks(written), n = ToTicks(now);
    return n >= w && n - w >= IniTemporaryFile::kAbandonedAfterMs * kTicksPerMs;
}

bool EqualsIgnoringCase(const char* text, const char* word, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const char a = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        const char b = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
        if (a != b)
            return false;
    }
    return true;
}

// The n of a file name that a save may take ("ini$$N.TMP" in any case, N as NameFor writes it).
bool ParseTemporaryName(const char* fileName, unsigned& n)
{
    const size_t length = std::strlen(fileName);
    if (length < 10 || !EqualsIgnoringCase(fileName, "INI$$", 5) ||
        !EqualsIgnoringCase(fileName + length - 4, ".TMP", 4))
        return false;
    const char* digits = fileName + 5;
    const size_t count = length - 9;
    if (count > 3 || (count > 1 && digits[0] == '0'))
        return false;
    unsigned value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    if (value >= IniTemporaryFile::kNameCount)
        return false;
    n = value;
    return true;
}

// Drive and folder of target as typed: everything up to the last separator, or a bare "X:".
std::string FolderOf(const std::string& target)
{
    size_t cut = target.find_last_of("\\/");
    if (cut != std::string::npos)
        ++cut;
    else if (target.size() >= 2 && target[1] == ':')
        cut = 2;
    else
        cut = 0;
    return target.substr(0, cut);
}

// Sets the last-write time of an open file to agoMs before now.
bool SetLastWriteTime(HANDLE file, uint64_t agoMs)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const FILETIME when = FromTicks(ToTicks(now) - agoMs * kTicksPerMs);
    return SetFileTime(file, nullptr, nullptr, &when) != FALSE;
}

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
    char tail[32];
    std::snprintf(tail, sizeof tail, "ini$$%u.TMP", n);
    return FolderOf(target) + tail;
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
    // keeps its file.
    qv::vks::osdep::ScopedHandle probe(CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.IsValid())
        return false;
    FILE_STANDARD_INFO standard;
    FILETIME written, now;
    if (!GetFileInformationByHandleEx(probe.Get(), FileStandardInfo, &standard, sizeof standard) ||
        !GetFileTime(probe.Get(), nullptr, nullptr, &written))
        return false;
    GetSystemTimeAsFileTime(&now);
    if (standard.EndOfFile.QuadPart != 0 && !IsOld(written, now))
        return false;
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(probe.Get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

void IniTemporaryFile::SweepAbandoned(const std::string& target)
{
    WIN32_FIND_DATAA data;
    const qv::vks::osdep::ScopedFindHandle find(FindFirstFileA((FolderOf(target) + "ini$$*.TMP").c_str(), &data));
    if (!find.IsValid())
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    do {
        // What the listing shows spares young written files even the probe; the probe looks again.
        unsigned n = 0;
        const bool empty = data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ParseTemporaryName(data.cFileName, n) &&
            (empty || IsOld(data.ftLastWriteTime, now)))
            RemoveIfAbandoned(NameFor(target, n));
    } while (FindNextFileA(find.Get(), &data));
}

bool IniTemporaryFile::Create(const std::string& target)
{
    SweepAbandoned(target);
    for (unsigned n = 0; n < kNameCount; ++n) {
        std::string name = NameFor(target, n);
        HANDLE h =
            CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // Dated back, the file counts as abandoned at once if its writer dies before the rename.
    SetLastWriteTime(file_.Get(), 2 * static_cast<uint64_t>(kAbandonedAfterMs));
    if (!markedForDeletion_) {
        // No deletion mark: the plain way, by name once closed.
        if (!file_.Close())
            return false;
        for (DWORD attempt = 0;; ++attempt) {
            if (MoveFileExA(name_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                created_ = false;
                qv::vks::osdep::ScopedHandle moved(CreateFileA(target_.c_str(), FILE_WRITE_ATTRIBUTES,
                                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                if (moved.IsValid())
                    SetLastWriteTime(moved.Get(), 0);
                return true;
            }
            const DWORD error = GetLastError();
            if (attempt >= kReplaceAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
                return false;
            Sleep(10 * (attempt + 1));
        }
    }
    // The mark comes off only for the rename; a save killed in between leaves the file behind,
    // closed and dated back, for the next save to remove.
    for (DWORD attempt = 0;; ++attempt) {
        if (!SetDeleteOnClose(false))
            return false;
        if (RenameOverTarget()) {
            created_ = false;
            SetLastWriteTime(file_.Get(), 0);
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
