// Keeps a module handle together with the path and flags needed to load it again. The path
// constructor and copies go through Load, which does nothing without a path or when a handle is
// already held; moves only exchange fields through swap. FreeOwnedHandle is the cleanup for
// destruction and move assignment and honours the ownership flag. GetSymbol needs a loaded
// library, and an address it returned is good only while the module stays loaded.
#define QV_SOURCE "qv\\vks\\osdep\\SharedLibrary"
#include "qv/vks/osdep/SharedLibrary.h"

#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/OSException.h"

#include <windows.h>
#include <utility>

namespace qv {
namespace vks {
namespace osdep {

SharedLibrary::SharedLibrary()
    : handle_(nullptr),
      ownsHandle_(1),
      alteredSearchPath_(0)
{
}

SharedLibrary::SharedLibrary(const StringBase<>& path, bool ownsHandle, bool alteredSearchPath)
    : path_(NormalisePath(path)),
      handle_(nullptr),
      ownsHandle_(ownsHandle ? 1 : 0),
      alteredSearchPath_(alteredSearchPath ? 1 : 0)
{
    // Virtual dispatch stops at this class during construction, so a subclass's own Load is not
    // called from here.
    Load();
}

SharedLibrary::SharedLibrary(const SharedLibrary& other)
    : path_(other.path_),
      handle_(nullptr),
      ownsHandle_(other.ownsHandle_),
      alteredSearchPath_(other.alteredSearchPath_)
{
    if (other.handle_)
        Load();
}

SharedLibrary& SharedLibrary::operator=(const SharedLibrary& other)
{
    if (this != &other) {
        // The copy is built first and then swapped in, so if copying the path throws, this object
        // is unchanged; the destructor of copy then releases the old handle if it was owned.
        SharedLibrary copy(other);
        swap(copy);
    }
    return *this;
}

SharedLibrary::SharedLibrary(SharedLibrary&& other)
    : SharedLibrary()
{
    swap(other);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        swap(other);
        other.FreeOwnedHandle();
    }
    return *this;
}

SharedLibrary::~SharedLibrary() { FreeOwnedHandle(); }

void SharedLibrary::swap(SharedLibrary& other) noexcept
{
    path_.swap(other.path_);
    std::swap(handle_, other.handle_);
    std::swap(ownsHandle_, other.ownsHandle_);
    std::swap(alteredSearchPath_, other.alteredSearchPath_);
}

void SharedLibrary::FreeOwnedHandle() noexcept
{
    if (handle_ && ownsHandle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void SharedLibrary::Load()
{
    if (path_.empty() || handle_)
        return;
    handle_ = alteredSearchPath_ ? LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                 : LoadLibraryW(path_.c_str());
}

void SharedLibrary::Unload()
{
    if (handle_) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void* SharedLibrary::GetSymbol(const StringBase<>& name, bool optional) const
{
    const NarrowString narrowName(name);
    if (!handle_) {
        if (optional)
            return nullptr;
        QV_RAISE(WinError(NarrowString("library not loaded"), 9999));
    }
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle_), narrowName.c_str());
    if (!symbol) {
        if (optional)
            return nullptr;
        QV_RAISE(WinError());
    }
    return reinterpret_cast<void*>(symbol);
}

StringBase<> SharedLibrary::NormalisePath(const StringBase<>& path)
{
    const uint32_t slash = path.rfind(L'\\');
    const uint32_t nameStart = slash == StringBase<>::npos ? 0 : slash + 1;
    // "C:" alone names a drive, not a file.
    const bool driveOnly = path.length() == 2 && path[1] == L':';
    // "C:\v1.2\codec" has nameStart 8, so the dot in the folder is not seen and ".dll" is added;
    // "codec.ax" and a path ending in a backslash stay as they are.
    if (driveOnly || nameStart >= path.length() || path.find(L'.', nameStart) != StringBase<>::npos)
        return path;
    return path + L".dll";
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
