// The INI engine behind IniFile: loads a file of sections and "name = value" lines into memory,
// answers lookups, changes it and writes it back through a temporary file in the same folder.
// All text is 8-bit (the ANSI code page); names compare trimmed and without ASCII case.
// Not thread-safe: a document belongs to the code that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velto {
namespace skstatic {

class IniDocument {
public:
    struct Entry {
        std::string name;   // trimmed
        std::string value;  // trimmed, without its quotes
        char quote;         // '"' when the value was read between double quotes, else 0
        uint32_t line;      // 1-based line of the file; 0 for an entry set in memory
    };

    struct Section {
        std::string name;
        uint32_t line;
        std::vector<Entry> entries;  // file order
    };

    // Longest line the writer produces before it splits a value into " LineNNNN" parts.
    static constexpr size_t kMaxLineLength = 80;

    IniDocument();

    // Load reads the file at once.
    static constexpr uint32_t kNoChangeWait = 0xFFFFFFFFu;

    // Replaces the content with the file at path. False, leaving the document empty, when the file
    // cannot be opened or read or starts with a UTF-16 or UTF-32 byte-order mark. A file unchanged
    // since it was last read is answered from IniDocumentCache without being opened. Otherwise,
    // unless changeWaitMs is kNoChangeWait, the file's IniFileLock is first awaited for up to
    // changeWaitMs (then it is read anyway), so that a reader's open handle does not hold up a
    // change's replacement of the file.
    bool Load(const std::string& path, uint32_t changeWaitMs = kNoChangeWait);

    // Replaces the content with the given file bytes; false (document empty) for a refused
    // byte-order mark.
    bool Parse(const char* data, size_t size);

    // The written form: CR LF line ends, " = " separators, long values split into " LineNNNN"
    // parts unless another key of the section has the form of such a part (the value then stays
    // on one line, which the reader takes at any length). Values that would not read back unquoted (empty, blanks at an edge, wrapped in quotes,
    // also any part of a split value) are written between quotes, so what is written reads back.
    std::string Write() const;

    // Writes the document to path through a new "ini$$N.TMP" beside it, flushed to disk before it
    // replaces the target. False, with the target unchanged, on any failure.
    bool Save(const std::string& path);

    void Clear();

    const std::vector<Section>& Sections() const { return sections_; }
    const Section* FindSection(const std::string& name) const;
    const Entry* FindEntry(const std::string& section, const std::string& key) const;

    // Sets the value of a key, appending the section or the key when missing; an existing key
    // keeps its place and loses its quote. False for a name that the file cannot hold (see
    // IsStorableSectionName / IsStorableKeyName) or for a value with a line end or NUL.
    bool SetValue(const std::string& section, const std::string& key, const std::string& value);

    // Removes the key if present; true when one was removed.
    bool RemoveEntry(const std::string& section, const std::string& key);

    // A section name that reads back as itself: non-empty after trimming, no "]", line end or NUL.
    static bool IsStorableSectionName(const std::string& name);
    // A key name that reads back as itself: non-empty after trimming, no "=", line end or NUL,
    // not starting with "[" or ";", and not ending in " Line" and digits (the form of a part).
    static bool IsStorableKeyName(const std::string& name);

    // Path and last-write time (FILETIME ticks) of the last successful load or save.
    const std::string& Path() const { return path_; }
    uint64_t LastWriteTime() const { return lastWriteTime_; }
    // The Windows error that made the last Save fail (0 after a success).
    uint32_t SaveError() const { return saveError_; }

private:
    friend class IniDocumentCache;  // copies a kept document's content, not the last save's error

    typedef std::unordered_map<std::string, size_t> NameIndex;  // folded name -> position

    size_t FindSectionIndex(const std::string& name) const;  // npos when absent
    size_t AddSection(const std::string& name, uint32_t line);
    void ParseLine(const char* begin, const char* end, uint32_t line, size_t& current);
    void JoinContinuations(size_t s);
    void Reindex(size_t s);
    // The entry of section s named name (ignoring case and blanks): the existing one, or a new one
    // at the end with the trimmed name, an empty value, no quote and line 0.
    Entry& EntryNamed(size_t s, const std::string& name);
    // mayBeSplit: false keeps a long value on one line. True when the key was written as parts.
    static bool WriteEntry(std::string& out, const Entry& e, bool mayBeSplit);

    static constexpr size_t npos = static_cast<size_t>(-1);

    std::vector<Section> sections_;
    std::vector<NameIndex> keyIndex_;  // one per section, same positions
    NameIndex sectionIndex_;
    std::string path_;
    uint64_t lastWriteTime_;
    uint32_t saveError_ = 0;
};

}  // namespace skstatic
}  // namespace velto
