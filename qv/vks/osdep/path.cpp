#include "qv/vks/osdep/path.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <direct.h>
#include <locale>
#include <string>
#include <vector>

#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"
#include "qv/vks/osdep/ScopedHandle.h"
#include "qv/vks/osdep/ScopedFindHandle.h"

#define QV_SOURCE "qv\\vks\\osdep\\path"

namespace qv {
namespace vks {
namespace osdep {

namespace {

const DWORD kFsctlGetReparsePoint = 0x000900A8;
// The first flag opens the link itself instead of its target; the second is needed because the
// link may be a directory link, which CreateFileW does not open without it.
const DWORD kOpenReparsePointFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
const size_t kReparseBufferSize = 16392;
// Symbolic-link reparse data: tag (u32), data length (u16), reserved (u16), substitute name
// offset and length, print name offset and length (u16 each), flags (u32), then the path buffer.
const size_t kPrintNameOffsetAt = 12;
const size_t kPrintNameLengthAt = 14;
const size_t kPathBufferAt = 20;
const size_t kMinReparseReply = 24;
// Links followed by IsFile before it gives up, as the system's own resolution does.
const unsigned kMaxLinksFollowed = 63;

template <typename C>
bool IsPathLetter(C c)
{
    return c != C(0) && std::isalpha(c, std::locale());
}

template <typename C>
bool IsAbsolutePathOf(const C* p)
{
    // Each character is looked at only after the one before it proved not to be the terminator, so
    // short texts such as "C:" are never read past their end.
    if (p == nullptr || p[0] == C(0))
        return false;
    if (p[0] == C('\\'))
        return p[1] == C('\\');
    if (!IsPathLetter(p[0]))
        return false;
    if (p[1] == C(':'))
        return p[2] == C('\\');
    return IsPathLetter(p[1]) && p[2] == C(':') && p[3] == C('\\');
}

template <typename C, typename S>
S JoinPathOf(const S& base, const S& relative)
{
    static const C separator[] = {C('\\'), C(0)};
    if (base.empty() || IsAbsolutePathOf(relative.c_str()))
        return relative;
    if (base.c_str()[base.length() - 1] == C('\\'))
        return base + relative;
    return base + S(separator) + relative;
}

uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool IsExistingDirectory(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFileFollowingLinks(const StringBase<>& path, unsigned linksFollowed)
{
    // A first path that is not absolute raises to the caller, but a stored target that is not
    // absolute raises inside the recursive call, where the catch below turns it into false.
    if (!IsAbsolutePath(path.c_str()))
        QV_RAISE_AT(980, exception::InvalidArgument());
    if (IsSymbolicLink(path.c_str())) {
        // A chain of links that never ends (a loop) answers false instead of recursing for ever.
        if (linksFollowed >= kMaxLinksFollowed)
            return false;
        try {
            return IsFileFollowingLinks(ReadSymbolicLink(path), linksFollowed + 1);
        } catch (const exception::Exception&) {
            return false;
        }
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

namespace detail {

bool SymbolicLinkPrintName(const unsigned char* data, size_t size, StringBase<>& name)
{
    if (size < kMinReparseReply || ReadU32(data) != IO_REPARSE_TAG_SYMLINK)
        return false;
    // Clearing the low bit keeps offset and length on whole two-byte characters; a length of 7 is
    // read as 6.
    const size_t nameOffset = ReadU16(data + kPrintNameOffsetAt) & 0xFFFEu;
    const size_t nameBytes = ReadU16(data + kPrintNameLengthAt) & 0xFFFEu;
    // Cannot wrap, since size is at least 24 here and the path buffer starts at 20. Comparing the
    // length with what is left after the offset avoids a wrap too: with 40 available and offset
    // 30, a length of 12 is refused because only 10 remain.
    const size_t available = size - kPathBufferAt;
    if (nameOffset > available || nameBytes > available - nameOffset)
        return false;
    const uint32_t length = static_cast<uint32_t>(nameBytes / sizeof(wchar_t));
    // Copied out because the bytes at data need not be aligned for wchar_t.
    std::vector<wchar_t> text(length + 1, L'\0');
    std::memcpy(text.data(), data + kPathBufferAt + nameOffset, nameBytes);
    name.assign(text.data(), length);
    return true;
}

}  // namespace detail

bool IsAbsolutePath(const wchar_t* path) { return IsAbsolutePathOf(path); }

StringBase<> JoinPath(const StringBase<>& base, const StringBase<>& relative)
{
    return JoinPathOf<wchar_t>(base, relative);
}

NarrowString JoinPath(const NarrowString& base, const NarrowString& relative)
{
    return JoinPathOf<char>(base, relative);
}

StringBase<> GetLastPathComponent(const StringBase<>& path)
{
    const wchar_t* p = path.c_str();
    const uint32_t length = path.length();
    if ((length == 2 && std::iswalpha(p[0]) && p[1] == L':') ||
        (length == 3 && std::iswalpha(p[0]) && std::iswalpha(p[1]) && p[2] == L':'))
        return StringBase<>();
    // "C:\a\b.txt" has length 10 and stops at start 5, giving "b.txt"; a path ending in a
    // backslash gives an empty text.
    uint32_t start = length;
    while (start > 0 && p[start - 1] != L'\\')
        --start;
    return StringBase<>(p + start, length - start);
}

void CreateDirectoriesForPath(const wchar_t* path)
{
    if (path == nullptr)
        QV_RAISE_AT(589, exception::InvalidArgument());
    if (!IsAbsolutePath(path))
        QV_RAISE_AT(586, exception::InvalidArgument());

    std::wstring text(path);
    const size_t lastSeparator = text.rfind(L'\\');
    if (lastSeparator == std::wstring::npos)
        QV_RAISE_AT(613, exception::InvalidArgument());
    // Cuts off the file name but keeps the backslash: "C:\a\b\f.txt" becomes "C:\a\b\". A path
    // meant as a folder must therefore end in a backslash to have its last part created.
    text.erase(lastSeparator + 1);

    size_t start = 0;
    if (text.compare(0, 4, L"\\\\?\\") == 0) {
        start = 4;
    } else if (text.compare(0, 2, L"\\\\") == 0) {
        // Skips the server name of a network path. For "\\srv\share\d\f.txt" start is 5, the
        // backslash after the server, so the first folder tried is "\\srv\share".
        start = text.find(L'\\', 2);
        if (start == std::wstring::npos)
            QV_RAISE_AT(633, exception::InvalidArgument());
    }

    // Each folder is the text up to (not including) the second, third, ... backslash from start,
    // and last the whole text with its final backslash.
    std::vector<size_t> ends;
    // The first backslash only closes the drive or server part. For "C:\a\b\" the backslashes
    // stand at 2, 4 and 6, so ends holds 4, 6 and 7: "C:\a", "C:\a\b" and "C:\a\b\".
    bool seenFirst = false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] != L'\\')
            continue;
        if (seenFirst)
            ends.push_back(i);
        seenFirst = true;
    }
    ends.push_back(text.size());

    // Refuse "." and ".." components before anything is created.
    for (size_t end : ends) {
        // The character before an inner backslash is the last of a component, so "a." is refused
        // as well as "." and "..".
        if (end > 0 && text[end - 1] == L'.')
            QV_RAISE_AT(667, exception::InvalidArgument());
    }

    for (size_t end : ends) {
        const std::wstring prefix = text.substr(0, end);
        if (IsAbsolutePath(prefix.c_str()) && IsExistingDirectory(prefix.c_str()))
            continue;
        if (_wmkdir(prefix.c_str()) != 0) {
            const int error = errno;
            // Reached when a file holds the name, or when another process made the folder after
            // the test above; the caller has to tell these apart, as GetInternalEventLogPath does.
            if (error == EEXIST)
                QV_RAISE_AT(514, exception::ObjectAlreadyExists());
            if (error == ENOENT)
                QV_RAISE_AT(516, exception::AccessDenied(StringBase<>(prefix.c_str())));
            QV_RAISE_AT(519, exception::AccessDenied(StringBase<>(prefix.c_str())));
        }
    }
}

bool IsFile(const StringBase<>& path) { return IsFileFollowingLinks(path, 0); }

bool IsSymbolicLink(const wchar_t* path)
{
    if (!IsAbsolutePath(path))
        return false;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW(path, &data));
    if (!find.IsValid())
        return false;
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

StringBase<> ReadSymbolicLink(const StringBase<>& path)
{
    // Only tested for: its presence says the system knows symbolic links.
    const HMODULE kernel = GetModuleHandleA("Kernel32.dll");
    if (kernel == nullptr || GetProcAddress(kernel, "CreateSymbolicLinkW") == nullptr)
        QV_RAISE_AT(846, exception::NotImplemented());
    if (!IsSymbolicLink(path.c_str()))
        QV_RAISE_AT(848, exception::InvalidArgument());

    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  kOpenReparsePointFlags, nullptr));
    if (!file.IsValid()) {
        const DWORD error = GetLastError();
        QV_RAISE_AT(855, WinError(error));
    }

    std::vector<unsigned char> data(kReparseBufferSize);
    DWORD returned = 0;
    if (!DeviceIoControl(file.Get(), kFsctlGetReparsePoint, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &returned, nullptr)) {
        const DWORD error = GetLastError();
        QV_RAISE_AT(865, WinError(error));
    }

    // Short or inconsistent data, or a link replaced by another kind of reparse point since it
    // was tested, is reported as invalid reparse data rather than read past its end.
    StringBase<> name;
    // Passes the count the system wrote, not the buffer's size, so the zero-filled rest is not
    // taken as link data.
    if (!detail::SymbolicLinkPrintName(data.data(), returned, name))
        QV_RAISE_AT(865, WinError(ERROR_INVALID_REPARSE_DATA));
    return name;
}

StringBase<> GetTempDirectory()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // On success the length excludes the terminator; when the buffer is too small it is the size
    // needed, so a value of MAX_PATH or more means no usable path was stored.
    if (length == 0 || length >= MAX_PATH)
        return StringBase<>();
    return StringBase<>(buffer, length);
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
