#include "qv/vks/osdep/GetLocalMachineName.h"

#include <winsock2.h>
#include <windows.h>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/AtomicCounter.h"
#include "qv/vks/osdep/CriticalSection.h"
#include "qv/vks/osdep/RegKey.h"

namespace qv {
namespace vks {
namespace osdep {

namespace {

const int kHostNameBufferSize = 261;
const DWORD kComputerNameBufferSize = MAX_COMPUTERNAME_LENGTH + 1;

// The process-wide cache, built when the module loads. The flag is set (with a full fence) only
// after the name is stored; once set the name is read without the lock. The lock is a leaf: it
// is held only while GetHostName runs, which takes no lock of its own.
CriticalSection g_hostNameLock;
AtomicCounter g_hostNameInitialised(0);
StringBase<> g_hostName;

}  // namespace

namespace detail {

StringBase<> FirstNameToken(const char* text, size_t size)
{
    size_t begin = 0;
    while (begin < size && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    size_t end = begin;
    while (end < size && text[end] != ' ' && text[end] != '\t' && text[end] != '\0')
        ++end;
    return StringBase<>(NarrowString(text + begin, static_cast<uint32_t>(end - begin)));
}

}  // namespace detail

bool ReadMachineNameSetting(StringBase<>& out)
{
    try {
        RegKey key(RegKey::LocalMachine, StringBase<>(L"Velto"), true);
        out = key.GetStringValue(StringBase<>(L"MachineName"));
        return true;
    } catch (const exception::Exception&) {
        return false;
    }
}

StringBase<> GetHostName()
{
    StringBase<> setting;
    if (ReadMachineNameSetting(setting))
        return setting;

    char hostName[kHostNameBufferSize] = {};
    if (gethostname(hostName, kHostNameBufferSize) == 0)
        return detail::FirstNameToken(hostName, sizeof(hostName));

    char computerName[kComputerNameBufferSize] = {};
    DWORD size = kComputerNameBufferSize;
    if (!GetComputerNameA(computerName, &size))
        return StringBase<>(L"localhost");
    return detail::FirstNameToken(computerName, sizeof(computerName));
}

const StringBase<>& GetLocalMachineName()
{
    if (g_hostNameInitialised.load() == 0) {
        CriticalSectionGuard guard(g_hostNameLock);
        if (g_hostNameInitialised.load() == 0) {
            g_hostName = GetHostName();
            g_hostNameInitialised.set(1);
        }
    }
    return g_hostName;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
