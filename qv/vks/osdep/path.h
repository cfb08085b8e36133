#pragma once

#include <cstddef>

#include "qv/vks/StringBase.h"

// Windows path helpers. The separator is "\" only: "/" is an ordinary character here.
namespace qv {
namespace vks {
namespace osdep {

// True for a path starting with two backslashes (UNC or device path) or with one or two letters,
// a colon and a backslash. Null, "", one character, "\x" and "C:x" are not absolute.
bool IsAbsolutePath(const wchar_t* path);

// relative when it is absolute or base is empty; otherwise base, a "\" unless base ends in one,
// and relative. Nothing else is normalised.
StringBase<> JoinPath(const StringBase<>& base, const StringBase<>& relative);
NarrowString JoinPath(const NarrowString& base, const NarrowString& relative);

// The text after the last "\" (all of path without one); "" for a bare drive such as "C:".
StringBase<> GetLastPathComponent(const StringBase<>& path);

// Creates every folder of the directory part of path (the text up to its last "\"); existing
// folders are accepted. Raises InvalidArgument for a null, relative or file-less path and for any
// component ending in "." (checked before anything is created), ObjectAlreadyExists when a
// non-folder stands in the way, AccessDenied when a folder cannot be made.
void CreateDirectoriesForPath(const wchar_t* path);

// True when path (absolute, else InvalidArgument) names an existing file rather than a folder;
// symbolic links are followed by their stored target, and any failure doing so answers false.
bool IsFile(const StringBase<>& path);

// True when path is absolute and names a symbolic link (reparse tag IO_REPARSE_TAG_SYMLINK).
bool IsSymbolicLink(const wchar_t* path);

// The print name stored in the symbolic link path. Raises NotImplemented on a system without
// symbolic links, InvalidArgument when path is not one, WinError when it cannot be read.
StringBase<> ReadSymbolicLink(const StringBase<>& path);

// The temporary folder with its final "\", or "" when the system cannot give one that fits in
// MAX_PATH characters.
StringBase<> GetTempDirectory();

namespace detail {
// The print name of symbolic-link reparse data of size bytes (as FSCTL_GET_REPARSE_POINT answers
// it). False, with name untouched, when the data is short, not a symbolic link, or names bytes
// beyond its end.
bool SymbolicLinkPrintName(const unsigned char* data, size_t size, StringBase<>& name);
}  // namespace detail

}  // namespace osdep
}  // namespace vks
}  // namespace qv
