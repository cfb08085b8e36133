#include "qv/veltoXT/compat/LoadXTCore.h"

#include <exception>
#include <utility>

#include "qv/vks/LoadSharedLibrary.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/ExceptionToErrorCode.h"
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
        qv::vks::osdep::RegKey key(qv::vks::osdep::RegKey::LocalMachine, StringBase<>(L"VeltoXT"), true);
        return key.GetStringValue(StringBase<>(L"installDir"));
    } catch (const qv::vks::exception::Exception&) {
        return qv::vks::osdep::JoinPath(qv::vks::osdep::GetQVSharedDir(), StringBase<>(L"Velto XT"));
    }
}

}  // namespace

bool LoadXTCore(qv::vks::osdep::SharedLibrary& library, qv::vks::RefPtr<IVeltoXT4>& xt, qv::vks::Status& status)
{
    try {
        const qv::vks::SharedLibraryRequest request{kXTInterfaceVersion, &status, StringBase<>(L"GetInterface")};
        qv::vks::SharedLibraryResult<IVeltoXT4> result;
        const StringBase<> libraryName(L"qvvxtcor");
        if (!qv::vks::LoadSharedLibrary(qv::vks::osdep::JoinPath(InstallDirectory(), libraryName), request, result) &&
            !qv::vks::LoadSharedLibrary(libraryName, request, result))
            return false;
        library = std::move(result.library);
        xt = std::move(result.object);
        return true;
    } catch (const std::exception& e) {
        status.SetFailure(qv::vks::exception::ExceptionToErrorCode(e));
        return false;
    }
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
