/*
 * Turns the map's fields into lines of text and puts that text on disk through a temporary file
 * and a rename. Write builds the whole text with Text before it opens anything, so the file holds
 * one consistent state.
 */
#include <windows.h>

#include "simnet/NetworkMapFile.h"

#include <cstdio>
#include <stdexcept>

namespace simnet {

std::string NetworkMapFile::Text() const
{
    std::string out = "# velto network map\n";
    for (const Machine& m : machines) {
        out += "machine " + m.name + " " + m.address + ":" + std::to_string(m.directoryPort) + "\n";
        if (m.xtDirectoryPort != 0)
            out += "xt-machine " + m.name + " " + m.address + ":" + std::to_string(m.xtDirectoryPort) + "\n";
    }
    if (!localMachine.empty())
        out += "local " + localMachine + "\n";
    for (const std::string& m : masterServers)
        out += "master " + m + "\n";
    if (userMachineName)
        out += "user-machine-name " + *userMachineName + "\n";
    if (hostMachineName)
        out += "host-machine-name " + *hostMachineName + "\n";
    // A timeoutMs of 0 still gives "timeout-ms 0"; only an unset optional leaves its line out.
    if (timeoutMs)
        out += "timeout-ms " + std::to_string(*timeoutMs) + "\n";
    if (refreshMs)
        out += "refresh-ms " + std::to_string(*refreshMs) + "\n";
    if (retryMs)
        out += "retry-ms " + std::to_string(*retryMs) + "\n";
    return out;
}

void NetworkMapFile::Write(const std::string& path) const
{
    std::string text = Text();
    std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot write " + temp);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first in the expression so the file is closed even after a short write. Its
    // result counts too, as buffered bytes may fail to reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    // Replaced in one step, so a reader never finds the file missing or half written.
    if (!ok || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace simnet
