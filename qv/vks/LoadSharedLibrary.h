#pragma once
// Obtains an interface from a separately shipped library through its entry point (normally
// "GetInterface"): IRefCounted* entry(u32 version, Status* status). The entry keeps its own
// reference to the object it answers; the caller takes one of its own.
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "qv/vks/exception/ResultCodes.h"
#include "qv/vks/osdep/SharedLibrary.h"
#include "qv/vks/osdep/WindowsResultCodes.h"

#include <cstdint>
#include <utility>

namespace qv {
namespace vks {

typedef IRefCounted* (*GetInterfaceFunction)(uint32_t version, Status* status);

struct SharedLibraryRequest {
    uint32_t version;    // interface version asked for
    Status* status;      // filled by the entry; set to E_FAIL before the call
    StringBase<> entry;  // name of the entry point
};

template <class I>
struct SharedLibraryResult {
    osdep::SharedLibrary library;  // loaded and kept while the interface is in use
    RefPtr<I> object;
};

// Loads the library at path (".dll" is added to a bare name) with the standard search order and
// asks its entry for the interface. On success the library and the interface move into result
// (releasing what it held before) and the answer is true. Otherwise result is left as it was,
// the answer is false and request.status tells why: 0x8ABC7021 when the entry is missing, the
// entry's own failure, or E_FAIL when the entry answered no object or one that is not an I
// (the latter is also reported as a release assertion).
template <class I>
bool LoadSharedLibrary(const StringBase<>& path, const SharedLibraryRequest& request, SharedLibraryResult<I>& result)
{
    osdep::SharedLibrary library(path, true, false);
    auto entry = reinterpret_cast<GetInterfaceFunction>(library.GetSymbol(request.entry, true));
    if (!entry) {
        request.status->SetFailure(exception::kCodeNoInterfaceEntry);
        return false;
    }
    request.status->SetFailure(osdep::kCodeFail);
    RefPtr<IRefCounted> answered(entry(request.version, request.status));
    if (request.status->Failed())
        return false;
    if (!answered) {
        request.status->SetFailure(osdep::kCodeFail);
        return false;
    }
    RefPtr<I> object = answered.template dynamicCast<I>();
    if (!object) {
        osdep::ReleaseAssert(
            "if getInterfaceFunc() succeeds, the returned pointer should be castable to the desired interface",
            "qv/vks/LoadSharedLibrary", 283);
        request.status->SetFailure(osdep::kCodeFail);
        return false;
    }
    // The object goes before the library that holds its code.
    result.object = std::move(object);
    result.library = std::move(library);
    return true;
}

}  // namespace vks
}  // namespace qv
