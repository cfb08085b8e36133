#include "qv/veltoXT/machineDiscovery/LocalMachineName.h"

#include <windows.h>
#include <oleauto.h>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/osdep/GetLocalMachineName.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

namespace {

// A BSTR the legacy library allocated, freed on every path.
class LibraryString {
public:
    LibraryString() = default;
    LibraryString(const LibraryString&) = delete;
    LibraryString& operator=(const LibraryString&) = delete;
    ~LibraryString() { SysFreeString(value_); }
    BSTR* Out() { return &value_; }
    BSTR Get() const { return value_; }

private:
    BSTR value_ = nullptr;
};

}  // namespace

qv::vks::StringBase<> LocalMachineName()
{
    qv::vks::StringBase<> name;
    if (qv::vks::osdep::ReadMachineNameSetting(name))
        return name;
    LibraryString host;
    if (GetHostMachineName(host.Out()) >= 0 && host.Get() != nullptr && SysStringLen(host.Get()) > 0)
        return qv::vks::StringBase<>(host.Get(), SysStringLen(host.Get()));
    return qv::vks::osdep::GetLocalMachineName();
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
