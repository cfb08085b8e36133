// The temporary file through which an INI document replaces its target: "ini$$N.TMP" (N from 0
// to 999, the first name that can be created as a new file) in the target's folder. It is
// flushed to disk before it is moved over the target, and deleted if it never gets there.
#pragma once

#include <string>

#include "qv/vks/osdep/ScopedHandle.h"

namespace velto {
namespace skstatic {

class IniTemporaryFile {
public:
    static constexpr unsigned kNameCount = 1000;
    // Retries of the replacement while the target is held open (about half a second in all).
    static constexpr unsigned kReplaceAttempts = 9;

    // The drive and folder of target as typed, then "ini$$", n in decimal and ".TMP".
    static std::string NameFor(const std::string& target, unsigned n);

    IniTemporaryFile()
        : created_(false)
    {
    }
    ~IniTemporaryFile();  // a file that did not replace its target is closed and deleted

    IniTemporaryFile(const IniTemporaryFile&) = delete;
    IniTemporaryFile& operator=(const IniTemporaryFile&) = delete;

    // Creates the first free name beside target. False when a creation fails for another reason
    // than an existing file, or when all names are in use.
    bool Create(const std::string& target);
    // Writes every byte and flushes the file to disk.
    bool WriteAndFlush(const std::string& bytes);
    // Closes the file and moves it over the target (replacing it, write-through), retrying for a
    // moment while another program has the target open.
    bool ReplaceTarget();

    const std::string& Name() const { return name_; }

private:
    qv::vks::osdep::ScopedHandle file_;
    std::string name_;
    std::string target_;
    bool created_;  // name_ exists on disk and is ours to delete
};

}  // namespace skstatic
}  // namespace velto
