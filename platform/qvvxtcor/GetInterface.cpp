// The library's one export: the root interface for interface version 3001 (IVeltoXT4), a failure
// status for any other version.
#include "platform/qvvxtcor/XTCore.h"
#include "platform/qvvxtcor/XTResultCodes.h"

extern "C" qv::vks::IRefCounted* GetInterface(std::uint32_t version, qv::vks::Status* status)
{
    if (version != qv::veltoXT::kXTInterfaceVersion) {
        if (status != nullptr)
            status->SetFailure(qvvxtcor::kUnsupportedVersion);
        return nullptr;
    }
    if (status != nullptr)
        status->SetSuccess();
    qv::veltoXT::IVeltoXT4* core = &qvvxtcor::XTCore::Instance();
    return core;
}
