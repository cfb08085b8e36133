#define QV_SOURCE "browser\\BrowseSettings"

#include "browser/BrowseSettings.h"

#include <exception>

#include "qv/vks/StringBase.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"
#include "velto/skstatic/IniFile.h"

namespace skbrow {

BrowseTimeouts ReadBrowseTimeouts(const char* iniPath, std::uint32_t masterServers)
{
    const qv::vks::NarrowString section("VeltoSockets");
    velto::skstatic::IniFile ini(qv::vks::NarrowString(iniPath), section);
    std::uint32_t procMan = 5, ctrlEnv = 5, classAds = 5;
    ini.GetInt(section, qv::vks::NarrowString("ProcManTimeoutSeconds"), procMan);
    ini.GetInt(section, qv::vks::NarrowString("CtrlEnvTimeoutSeconds"), ctrlEnv);
    ini.GetInt(section, qv::vks::NarrowString("ClassAdsTimeoutSeconds"), classAds);
    BrowseTimeouts t;
    t.procManMs = procMan * 1000u;
    t.ctrlEnvMs = ctrlEnv * 1000u;
    t.classAdsMs = classAds * (masterServers * 1000u + 1000u);
    return t;
}

const BrowseTimeouts& GetBrowseTimeouts()
{
    // A function-local static is initialised once, even when two threads arrive together.
    static const BrowseTimeouts timeouts = [] {
        try {
            const qv::vks::NarrowString path = velto::skstatic::GetVeltoINIFilePath();
            return ReadBrowseTimeouts(path.c_str(), CountMasterServers());
        } catch (const std::exception& e) {
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
            return BrowseTimeouts{};
        }
    }();
    return timeouts;
}

}  // namespace skbrow
