#pragma once
// A dynamic library loaded by path. One thread drives a SharedLibrary object at a time.
#include "qv/vks/StringBase.h"

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class SharedLibrary {
public:
    // Empty path, not loaded.
    SharedLibrary();
    // Normalises the path (".dll" is added to a file name without any ".") and loads it.
    // A library that cannot be loaded leaves the object not loaded; nothing is raised.
    explicit SharedLibrary(const StringBase<>& path, bool ownsHandle = true, bool alteredSearchPath = false);
    // Loads the library again when the source is loaded (a module reference of its own).
    SharedLibrary(const SharedLibrary& other);
    SharedLibrary& operator=(const SharedLibrary& other);
    // Exchanges path, handle and flags; a handle left in other is freed if other owned it.
    SharedLibrary(SharedLibrary&& other);
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    virtual ~SharedLibrary();

    // An empty path does nothing; a failure leaves the handle null.
    virtual void Load();
    virtual void Unload();

    // The address of an exported symbol. optional: null when the library is not loaded or has no
    // such symbol. Otherwise those raise WinError ("library not loaded" with osError 9999, or the
    // system's error).
    void* GetSymbol(const StringBase<>& name, bool optional) const;

    bool IsLoaded() const noexcept { return handle_ != nullptr; }
    // The HMODULE, null when not loaded.
    void* GetHandle() const noexcept { return handle_; }
    const StringBase<>& GetPath() const noexcept { return path_; }

    // The library path as loaded: ".dll" added when the file-name part (after the last
    // backslash) is not empty and has no ".".
    static StringBase<> NormalisePath(const StringBase<>& path);

private:
    void swap(SharedLibrary& other) noexcept;
    void FreeOwnedHandle() noexcept;

    StringBase<> path_;
    void* handle_;
    uint8_t ownsHandle_;
    uint8_t alteredSearchPath_;
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
