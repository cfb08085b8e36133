// Works out how long the browser waits for its servers, from INI settings and the number of other
// master servers. The first request for the time-outs finds the INI path, counts the servers and
// hands both to the reader; the result then lasts as long as the process. Two small owner classes
// release what the legacy library hands out, however the counting ends.
#define QV_SOURCE "browser\\BrowseSettings"

#include "browser/BrowseSettings.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <exception>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/AnsiToWide.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"
#include "velto/skstatic/IniFile.h"

namespace skbrow {

BrowseTimeouts ReadBrowseTimeouts(const char* iniPath, std::uint32_t masterServers)
{
    const qv::vks::NarrowString section("VeltoSockets");
    velto::skstatic::IniFile ini(qv::vks::NarrowString(iniPath), section);
    // These presets act as the defaults for missing keys.
    std::uint32_t procMan = 5, ctrlEnv = 5, classAds = 5;
    ini.GetInt(section, qv::vks::NarrowString("ProcManTimeoutSeconds"), procMan);
    ini.GetInt(section, qv::vks::NarrowString("CtrlEnvTimeoutSeconds"), ctrlEnv);
    ini.GetInt(section, qv::vks::NarrowString("ClassAdsTimeoutSeconds"), classAds);
    BrowseTimeouts t;
    t.procManMs = procMan * 1000u;
    t.ctrlEnvMs = ctrlEnv * 1000u;
    // With 5 seconds and two other servers this is 5 x (2 x 1000 + 1000) = 15000 ms; with none it
    // is 5000.
    t.classAdsMs = classAds * (masterServers * 1000u + 1000u);
    return t;
}

namespace {

// Owns a BSTR the legacy library handed over.
class LibraryBstr {
public:
    LibraryBstr() = default;
    // A copy would free the same string twice.
    LibraryBstr(const LibraryBstr&) = delete;
    LibraryBstr& operator=(const LibraryBstr&) = delete;
    ~LibraryBstr() { SysFreeString(value_); }
    // Meant for one call per object, since a second result would overwrite the first without
    // freeing it.
    BSTR* Out() noexcept { return &value_; }
    BSTR Get() const noexcept { return value_; }

private:
    BSTR value_ = nullptr;
};

// Owns the legacy library's master-server key.
class MasterServerKeyHandle {
public:
    MasterServerKeyHandle() { OpenMasterServerKey(&key_); }
    MasterServerKeyHandle(const MasterServerKeyHandle&) = delete;
    MasterServerKeyHandle& operator=(const MasterServerKeyHandle&) = delete;
    ~MasterServerKeyHandle() { CloseMasterServerKey(key_); }
    qv::veltoXT::compat::MasterServerKey Get() const noexcept { return key_; }

private:
    qv::veltoXT::compat::MasterServerKey key_ = nullptr;
};

}  // namespace

std::uint32_t CountMasterServers()
{
    using qv::vks::StringBase;
    StringBase<> local;
    {
        LibraryBstr name;
        // A name the user specified wins; the host name is asked for only when that call fails or
        // gives null.
        if (GetUserSpecifiedMachineName(name.Out()) >= 0 && name.Get() != nullptr) {
            local.assign(name.Get(), SysStringLen(name.Get()));
        } else {
            LibraryBstr host;
            if (GetHostMachineName(host.Out()) < 0 || host.Get() == nullptr)
                return 0;
            local.assign(host.Get(), SysStringLen(host.Get()));
        }
    }
    std::vector<StringBase<>> others;
    MasterServerKeyHandle key;
    std::uint32_t index = 0;
    char buffer[qv::veltoXT::compat::kMasterServerNameSize] = {};
    while (EnumerateNextMasterServer(key.Get(), &index, buffer)) {
        // Guarantees a terminator for strlen, even if a name fills the whole buffer.
        buffer[sizeof buffer - 1] = '\0';
        const StringBase<> name = qv::vks::AnsiToWide(buffer, static_cast<std::uint32_t>(std::strlen(buffer)));
        if (name == local)
            continue;
        bool seen = false;
        // Names found as A, B, A and the local machine leave two entries, so the count is 2.
        for (const StringBase<>& other : others)
            if (other == name) {
                seen = true;
                break;
            }
        if (!seen)
            others.push_back(name);
    }
    return static_cast<std::uint32_t>(others.size());
}

const BrowseTimeouts& GetBrowseTimeouts()
{
    // A function-local static is initialised once, even when two threads arrive together.
    static const BrowseTimeouts timeouts = [] {
        // Catching inside the initialiser lets it complete, so the default time-outs stay for good
        // after a failure. If the exception left, the static would remain uninitialised and the
        // next call would try again.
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
