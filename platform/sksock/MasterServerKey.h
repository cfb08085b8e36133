// The state behind a master-server key of SKSOCK.dll: the master servers the network map named
// when the key was opened. Keys are tracked, so an unknown or closed key is refused rather than
// followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sksock {

class MasterServerKey {
public:
    // A new key over the map's master servers; null when out of memory.
    static void* Open() noexcept;
    // The name at index in the ANSI code page; false past the end or for an unknown key. Names
    // that do not fit buffer (including the NUL) or the code page are skipped.
    static bool Next(void* key, std::uint32_t& index, char* buffer, std::size_t bufferSize) noexcept;
    static void Close(void* key) noexcept;

private:
    std::vector<std::string> names_;
};

}  // namespace sksock
