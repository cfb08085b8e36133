#include "qv/vks/osdep/GetLocalMachineName.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <mutex>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/RegKey.h"

namespace qv {
namespace vks {
namespace osdep {

namespace {

const int kHostNameBufferSize = 261;
const DWORD kComputerNameBufferSize = MAX_COMPUTERNAME_LENGTH + 1;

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
    try
    {
        RegKey key(RegKey::LocalMachine, StringBase<>(L"Velto"), true);
        out = key.GetStringValue(StringBase<>(L"MachineName"));
        return true;
    }
    catch (const exception::Exception&)
    {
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
    // Read without the lock once set; the lock only makes one thread compute the name.
    static std::atomic<uint32_t> initialised(0);
    static std::mutex lock;
    static StringBase<> name;
    if (initialised.load(std::memory_order_acquire) == 0)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (initialised.load(std::memory_order_relaxed) == 0)
        {
            name = GetHostName();
            initialised.store(1, std::memory_order_release);
        }
    }
    return name;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
