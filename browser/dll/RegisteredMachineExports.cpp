// The four registered-machine exports of skbrow.dll: they forward to the operations of the same
// name. No exception leaves an export: a failure answers false (or, for the listing, an empty
// list).
#define SKBROW_NO_EXPORT_DECLARATIONS

#include <exception>

#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

#define QV_SOURCE "browser\\RegisteredMachineExports"

namespace md = qv::veltoXT::machineDiscovery;

extern "C" bool ZRP_RegisterBrowserMachine(const wchar_t* name)
{
    try {
        return md::ZRP_RegisterBrowserMachine(name);
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return false;
    }
}

extern "C" void ZRP_UnregisterBrowserMachine(const wchar_t* name)
{
    try {
        md::ZRP_UnregisterBrowserMachine(name);
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

extern "C" void ZRP_GetBrowserMachines(qv::vks::StringVector& out)
{
    try {
        md::ZRP_GetBrowserMachines(out);
    } catch (const std::exception& e) {
        out.clear();
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    }
}

extern "C" bool ZRP_IsRegisteredMachine(const wchar_t* name)
{
    try {
        return md::ZRP_IsRegisteredMachine(name);
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return false;
    }
}
