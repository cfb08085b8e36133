// Writes a network map file (the format SKSOCK.dll and qvvxtcor.dll read; see docs/network-map.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simnet {

struct NetworkMapFile {
    struct Machine {
        std::string name;  // UTF-8, no blanks
        std::string address = "127.0.0.1";
        std::uint16_t directoryPort = 0;
        std::uint16_t xtDirectoryPort = 0;  // 0: no XT directory line
    };
    std::vector<Machine> machines;
    std::string localMachine;
    std::vector<std::string> masterServers;
    std::optional<std::string> userMachineName;
    std::optional<std::string> hostMachineName;
    std::optional<std::uint32_t> timeoutMs;
    std::optional<std::uint32_t> refreshMs;
    std::optional<std::uint32_t> retryMs;

    std::string Text() const;
    // Writes the file (replacing it through a temporary beside it); throws std::runtime_error.
    void Write(const std::string& path) const;
};

}  // namespace simnet
