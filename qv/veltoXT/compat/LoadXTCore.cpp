#include "qv/veltoXT/compat/LoadXTCore.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "qv/vks/LoadSharedLibrary.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
#include "qv/vks/exception/ResultCodes.h"
#include "qv/vks/osdep/GetQVSharedDir.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/path.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\LoadXTCore"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::StringBase;

namespace {

StringBase<> InstallDirectory()
{
    try {
        // No "VeltoXT" key is the usual answer where the shared folder is used.
        if (std::unique_ptr<qv::vks::osdep::RegKey> key = qv::vks::osdep::RegKey::OpenIfPresent(
                qv::vks::osdep::RegKey::LocalMachine, StringBase<>(L"VeltoXT"), true))
            return key->GetStringValue(StringBase<>(L"installDir"));
    } catch (const qv::vks::exception::Exception&) {
    }
    return qv::vks::osdep::JoinPath(qv::vks::osdep::GetQVSharedDir(), StringBase<>(L"Velto XT"));
}

// The folders a bare library name is looked for in: the application's, then the system's. Never
// the current directory, where a planted file would run inside every process that browses.
std::vector<StringBase<>> SearchDirectories()
{
    std::vector<StringBase<>> directories;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // The return value equals the buffer size when the path was cut off, so only a smaller
        // value proves that the whole path fitted. Otherwise the buffer doubles, 260 to 520 to
        // 1040, and the call is repeated.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            break;
        if (n < buffer.size()) {
            const StringBase<> program(buffer.data(), n);
            // For "C:\App\view.exe" the last backslash is at index 6, and substr(0, 6) gives
            // "C:\App" without a trailing backslash.
            const auto slash = program.rfind(L'\\');
            if (slash != StringBase<>::npos)
                directories.push_back(program.substr(0, slash));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // When the buffer is too small this returns the size needed, which is not below buffer.size(),
    // so the check that follows leaves the folder out instead of using unfilled text.
    const UINT size = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (size > 0 && size < buffer.size())
        directories.push_back(StringBase<>(buffer.data(), size));
    return directories;
}

// False only when the file the loader would map for path is certainly not there, so that a
// missing library costs an attribute check, not a load attempt. Checked on every load, so that
// a library installed later is found. A name the loader would search for is always tried.
bool MayBeThere(const StringBase<>& path)
{
    const StringBase<> file = qv::vks::osdep::SharedLibrary::NormalisePath(path);
    if (!qv::vks::osdep::IsAbsolutePath(file.c_str()))
        return true;
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// LoadSharedLibrary, skipped for a file that is not there (with the status a failed load gives).
bool LoadIfThere(const StringBase<>& path, const qv::vks::SharedLibraryRequest& request,
                 qv::vks::SharedLibraryResult<IVeltoXT4>& result)
{
    if (MayBeThere(path))
        return qv::vks::LoadSharedLibrary(path, request, result);
    request.status->SetFailure(qv::vks::exception::kCodeNoInterfaceEntry);
    return false;
}

}  // namespace

bool LoadXTCore(qv::vks::osdep::SharedLibrary& library, qv::vks::RefPtr<IVeltoXT4>& xt, qv::vks::Status& status)
{
    try {
        const qv::vks::SharedLibraryRequest request{kXTInterfaceVersion, &status, StringBase<>(L"GetInterface")};
        qv::vks::SharedLibraryResult<IVeltoXT4> result;
        const StringBase<> libraryName(L"qvvxtcor");
        bool loaded = LoadIfThere(qv::vks::osdep::JoinPath(InstallDirectory(), libraryName), request, result);
        for (const StringBase<>& directory : loaded ? std::vector<StringBase<>>() : SearchDirectories()) {
            loaded = LoadIfThere(qv::vks::osdep::JoinPath(directory, libraryName), request, result);
            if (loaded)
                break;
        }
        if (!loaded)
            return false;
        library = std::move(result.library);
        xt = std::move(result.object);
        return true;
    } catch (const std::exception& e) {
        status.SetFailure(qv::vks::Status::FailureCode(qv::vks::exception::ExceptionToErrorCode(e)));
        return false;
    }
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
