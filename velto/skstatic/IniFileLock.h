// Serialises the load-change-save of one INI file across the threads and processes of the
// machine, so that two changes made at the same time do not lose one another: a named mutex
// derived from the file's path (compared without ASCII case). The mutex is recursive for the
// thread that holds it. Take it before loading and keep it until the save has returned.
// Order: taken before any lock of the code that changes the file; never held while waiting on
// another thread that could take it.
#pragma once

#include <cstdint>
#include <string>

#include "qv/vks/osdep/ScopedHandle.h"

namespace velto {
namespace skstatic {

class IniFileLock {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 10000;

    // Waits at most timeoutMs for the lock. A holder that died leaves the lock to the next taker
    // (the file itself is always whole: saves replace it in one step).
    explicit IniFileLock(const std::string& path, uint32_t timeoutMs = kDefaultTimeoutMs);
    ~IniFileLock();

    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // False when the time-out passed or no named mutex could be made; a change must not go on then.
    bool IsHeld() const { return held_; }

    // The mutex name for a path, without its "Global\" or "Local\" namespace.
    static std::wstring MutexName(const std::string& path);

private:
    qv::vks::osdep::ScopedHandle mutex_;  // the named mutex; empty when none could be opened
    bool held_;
};

}  // namespace skstatic
}  // namespace velto
