// GetUserSpecifiedMachineName and GetHostMachineName, answered from the network map.
#include <windows.h>
#include <oleauto.h>

#include "platform/sksock/NetworkMap.h"
#include "platform/sksock/ResultCodes.h"
#include "platform/sksock/Text.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"

namespace {

// Writes out only on success; an empty name counts as not found. The size limit keeps the byte
// length below 2^31, so with two-byte characters the longest name accepted is 1073741823 and the
// cast to UINT loses nothing.
int32_t Answer(const std::wstring& name, BSTR* out)
{
    if (name.empty() || name.size() > 0x7FFFFFFFu / sizeof(wchar_t))
        return sksock::kNotFound;
    BSTR s = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    if (s == nullptr)
        return sksock::kOutOfMemory;
    *out = s;
    return sksock::kSuccess;
}

}  // namespace

int32_t GetUserSpecifiedMachineName(BSTR* name)
{
    if (name == nullptr)
        return sksock::kNullPointer;
    try {
        sksock::NetworkMap map = sksock::NetworkMap::Load();
        if (!map.hasUserMachineName)
            return sksock::kNotFound;
        return Answer(map.userMachineName, name);
    } catch (...) {
        // Exceptions stop here, whatever their type, so none reaches the export's caller.
        return sksock::kOutOfMemory;
    }
}

int32_t GetHostMachineName(BSTR* name)
{
    if (name == nullptr)
        return sksock::kNullPointer;
    try {
        sksock::NetworkMap map = sksock::NetworkMap::Load();
        // A configured name wins even when it is empty, which gives kNotFound instead of falling
        // back to the network name.
        return Answer(map.hasHostMachineName ? map.hostMachineName : sksock::HostNetworkName(), name);
    } catch (...) {
        return sksock::kOutOfMemory;
    }
}
