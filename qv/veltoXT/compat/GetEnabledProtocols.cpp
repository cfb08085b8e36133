/*
 * Works out the two protocol flags by collecting "disabled" switches that all start out false. The
 * global keys are read first. The service name is then mapped to a module, whose own keys, and for
 * one module a registry value, are consulted only for a protocol that is still on. The flags are
 * inverted at the end, where a result with both protocols off is corrected.
 */
#include "qv/veltoXT/compat/GetEnabledProtocols.h"

#include <exception>

#include "qv/vks/CompareTextNoCase.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/OSException.h"
#include "qv/vks/osdep/RegKey.h"
#include "qv/vks/osdep/ReleaseAssert.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"
#include "velto/skstatic/IniFile.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\GetEnabledProtocols"

namespace qv {
namespace veltoXT {
namespace compat {

namespace {

struct ServiceModule {
    const wchar_t* service;
    const char* module;
};

// Several services may share one module, so a single key such as "ZRP.DisableVeltoXT" governs all
// three services mapped to "ZRP".
constexpr ServiceModule kModules[] = {
    {L"CLASSADS", "SKADS"},
    {L"PROCESS", "ZRP"},
    {L"ZEZIRIVADI_BROWSER", "ZRP"},
    {L"ZEZIRIVADI_REALTIME", "ZRP"},
    {L"SECURITY_DOMAIN", "Domain"},
    {L"AlarmServer", "AlarmServer"},
    {L"QV_REQUEST_PROCESSOR", "RequestProcessor"},
    {L"TimeSync", "TimeSynch"},
};

// Matches without regard to case and returns a string literal the caller must not free; null for a
// null or unlisted name, which leaves only the global keys in force.
const char* ModuleOf(const wchar_t* serviceName)
{
    if (serviceName == nullptr)
        return nullptr;
    for (const ServiceModule& entry : kModules) {
        if (qv::vks::CompareTextNoCase(serviceName, entry.service) == 0)
            return entry.module;
    }
    return nullptr;
}

// Reads prefix + suffix as a boolean into disabled; a missing or unreadable key leaves it.
void ReadSwitch(const velto::skstatic::IniFile& ini, const char* prefix, const char* suffix, bool& disabled)
{
    const qv::vks::NarrowString key = qv::vks::NarrowString(prefix) + qv::vks::NarrowString(suffix);
    // Read into a local copy, so that a failed read cannot alter the caller's flag.
    bool value = disabled;
    if (ini.GetBool(ini.Section(), key, value))
        disabled = value;
}

// The registry switch that keeps the services of "ZRP" off XT.
void ReadZrpSwitch(bool& disableXT)
{
    try {
        qv::vks::osdep::RegKey key(qv::vks::osdep::RegKey::LocalMachine, qv::vks::StringBase<>(L"VeltoXT"), true);
        if (key.GetDWORDValue(qv::vks::StringBase<>(L"DisableZRPXT")) != 0)
            disableXT = true;
    } catch (const qv::vks::osdep::OSException&) {
        // Missing key or value, or no access: the switch is off.
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, 162);
    }
}

}  // namespace

void GetEnabledProtocols(const wchar_t* serviceName, bool& legacyEnabled, bool& xtEnabled)
{
    bool disableLegacy = false;
    bool disableXT = false;

    const velto::skstatic::IniFile ini(velto::skstatic::GetVeltoINIFilePath(), qv::vks::NarrowString("velto"));
    ReadSwitch(ini, "Global", ".DisableVelto", disableLegacy);
    ReadSwitch(ini, "Global", ".DisableVeltoXT", disableXT);

    // A module key can only disable a protocol, never enable one the global keys disabled.
    if (const char* module = ModuleOf(serviceName)) {
        // A nonzero registry value settles the matter: the module's XT key below is then not read.
        if (qv::vks::CompareTextNoCase(module, "ZRP") == 0 && !disableXT)
            ReadZrpSwitch(disableXT);
        if (!disableLegacy)
            ReadSwitch(ini, module, ".DisableVelto", disableLegacy);
        if (!disableXT)
            ReadSwitch(ini, module, ".DisableVeltoXT", disableXT);
    }

    legacyEnabled = !disableLegacy;
    xtEnabled = !disableXT;
    // For "TimeSync", "Global.DisableVelto" and "TimeSynch.DisableVeltoXT" both true arrive here
    // as false and false, and leave as legacy on, XT off.
    if (!legacyEnabled && !xtEnabled) {
        qv::vks::osdep::ReleaseAssert("you should not disable all protocol modes", QV_SOURCE, 229);
        legacyEnabled = true;
    }
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
