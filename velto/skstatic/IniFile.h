// One section's view of an INI file ("velto.ini"): typed reads, boolean writes, key listing and a
// safe save. Loads the whole file at construction and keeps nothing open; unsaved changes are
// discarded with the object. Accessors take a section and a key name: an empty section means
// "Quorvane" and an empty key "Default". Failures answer false; only out-of-memory raises.
// Not thread-safe: each user makes its own object.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"
#include "velto/skstatic/IniDocument.h"

namespace velto {
namespace skstatic {

class IniFile {
public:
    // changeWaitMs: see IniDocument::Load (a reader's wait for a change in progress).
    IniFile(const qv::vks::NarrowString& path, const qv::vks::NarrowString& section,
            uint32_t changeWaitMs = IniDocument::kNoChangeWait);

    // True when the file was read at construction or written by Save.
    bool IsLoaded() const { return loaded_; }
    const qv::vks::NarrowString& Section() const { return section_; }
    const qv::vks::NarrowString& Path() const { return path_; }

    // An unsigned decimal number (blanks and one "+" allowed); value untouched on false.
    bool GetInt(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, uint32_t& value) const;
    // "True" or "False" in any case; value untouched on false.
    bool GetBool(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, bool& value) const;
    bool HasKey(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key) const;
    // Writes "True" or "False" in memory; false for a name the file cannot hold.
    bool SetBool(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, bool value);
    void RemoveKey(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key);
    // The key names of the section in file order; keys is emptied first.
    void GetKeys(const qv::vks::NarrowString& section, qv::vks::Vector<qv::vks::NarrowString>& keys) const;
    // Writes the whole document back to the path given at construction. A file that existed but
    // could not be read (unreadable, or in UTF-16) is never written over: false.
    bool Save();
    // The Windows error that made the last Save fail (0 after a success). For a file that existed
    // but could not be read: the system's reason it could not be read, else ERROR_ACCESS_DENIED for
    // a folder of that name and ERROR_INVALID_DATA for content it refused.
    uint32_t SaveError() const { return keepFile_ ? keepReason_ : document_.SaveError(); }

private:
    std::string SectionName(const qv::vks::NarrowString& section) const;
    std::string KeyName(const qv::vks::NarrowString& key) const;
    const IniDocument::Entry* Find(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key) const;

    qv::vks::NarrowString defaultSection_;
    qv::vks::NarrowString defaultKey_;
    qv::vks::NarrowString section_;
    qv::vks::NarrowString path_;
    IniDocument document_;
    bool loaded_;
    bool keepFile_;  // the file exists but did not load: saving would lose its content
    uint32_t keepReason_ = 0;
};

}  // namespace skstatic
}  // namespace velto
