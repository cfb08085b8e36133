// The temporary file through which an INI document replaces its target: "ini$$N.TMP" (N from 0
// to 999, the first name that can be created as a new file) in the target's folder. It is
// flushed to disk before it is moved over the target, and deleted if it never gets there.
//
// It is held without sharing from its creation until it is renamed over the target through its
// own handle, and marked for deletion meanwhile (the system deletes it when its handle goes,
// with the process), except in two short gaps: from its creation until the mark, while it is
// still empty, and from the moment the mark comes off until the rename, while its last-write
// time is dated back by twice kAbandonedAfterMs (it gets the present time again once it is the
// target). So a save killed at any moment leaves either nothing, or a file that the next save
// recognises as abandoned. (A file created with FILE_FLAG_DELETE_ON_CLOSE could never become
// the target: that mark does not come off, and a second name made over the target instead is
// not one atomic step everywhere.)
//
// Every save first sweeps the folder. A temporary file under any of the kNameCount names that
// nobody has open is abandoned when it is empty or has not been written for kAbandonedAfterMs
// (left by a program that died where no mark was possible), and is removed. A file that another
// process has open is never touched, nor a young written one that nobody has open (it may belong
// to a writer between its close and its rename).
#pragma once

#include <cstdint>
#include <string>

#include "qv/vks/osdep/ScopedHandle.h"

namespace velto {
namespace skstatic {

class IniTemporaryFile {
public:
    static constexpr unsigned kNameCount = 1000;
    // Retries of the replacement while the target is held open (about half a second in all).
    static constexpr unsigned kReplaceAttempts = 9;
    // Age after which a closed temporary file counts as left by a save that died.
    static constexpr uint32_t kAbandonedAfterMs = 60000;

    // The drive and folder of target as typed, then "ini$$", n in decimal and ".TMP".
    static std::string NameFor(const std::string& target, unsigned n);

    IniTemporaryFile()
        : created_(false),
          markedForDeletion_(false)
    {
    }
    ~IniTemporaryFile();  // a file that did not replace its target is closed and deleted

    IniTemporaryFile(const IniTemporaryFile&) = delete;
    IniTemporaryFile& operator=(const IniTemporaryFile&) = delete;

    // Sweeps the target's folder, then creates the first free name beside target. False when a
    // creation fails for another reason than an existing file, or when all names are in use.
    bool Create(const std::string& target);
    // Writes every byte and flushes the file to disk.
    bool WriteAndFlush(const std::string& bytes);
    // Moves the file over the target (replacing it), retrying for a moment while another program
    // has the target open, and closes it.
    bool ReplaceTarget();

    const std::string& Name() const { return name_; }

private:
    bool SetDeleteOnClose(bool remove);
    bool RenameOverTarget();
    static bool RemoveIfAbandoned(const std::string& name);
    // Removes every abandoned file that a save for target may name.
    static void SweepAbandoned(const std::string& target);

    qv::vks::osdep::ScopedHandle file_;
    std::string name_;
    std::string target_;
    bool created_;            // name_ exists on disk and is ours to delete
    bool markedForDeletion_;  // the system deletes name_ when file_ closes
};

}  // namespace skstatic
}  // namespace velto
