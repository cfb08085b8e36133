#include "velto/skstatic/IniDocument.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "qv/vks/osdep/ScopedHandle.h"
#include "velto/skstatic/IniDocumentCache.h"
#include "velto/skstatic/IniFileLock.h"
#include "velto/skstatic/IniTemporaryFile.h"

namespace velto {
namespace skstatic {

namespace {

// The C locale's white space and case rules, whatever locale the host program has set.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Trim(const char* begin, const char* end)
{
    while (begin < end && IsSpace(*begin))
        ++begin;
    while (end > begin && IsSpace(end[-1]))
        --end;
    return std::string(begin, end);
}

std::string Trim(const std::string& s) { return Trim(s.data(), s.data() + s.size()); }

// The lookup form of a name: trimmed and upper-cased.
std::string Fold(const std::string& name)
{
    std::string folded = Trim(name);
    for (char& c : folded)
        c = Upper(c);
    return folded;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// Splits "base Line<digits>" (digits to the end, " Line" in any case). number1 tells whether the
// digits denote 1. False for a name without that suffix.
bool SplitPartName(const std::string& name, std::string& base, bool& number1)
{
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    static const char kSuffix[] = " Line";
    const size_t suffixLength = sizeof kSuffix - 1;
    if (digits == name.size() || digits < suffixLength)
        return false;
    if (!EqualsIgnoringCase(name.substr(digits - suffixLength, suffixLength), kSuffix))
        return false;
    base = Trim(name.substr(0, digits - suffixLength));
    if (base.empty())
        return false;
    size_t first = digits;
    while (first + 1 < name.size() && name[first] == '0')
        ++first;
    number1 = name.compare(first, std::string::npos, "1") == 0;
    return true;
}

// Unquoted text after " = " reads back as itself only when trimming and unquoting leave it alone.
bool PartReadsBack(const std::string& part)
{
    if (part.empty() || IsSpace(part.front()) || IsSpace(part.back()))
        return false;
    return !(part.size() >= 2 && part.front() == '"' && part.back() == '"');
}

uint64_t ToTicks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

IniDocument::IniDocument()
    : lastWriteTime_(0)
{
}

void IniDocument::Clear()
{
    sections_.clear();
    keyIndex_.clear();
    sectionIndex_.clear();
}

size_t IniDocument::FindSectionIndex(const std::string& name) const
{
    const NameIndex::const_iterator it = sectionIndex_.find(Fold(name));
    return it == sectionIndex_.end() ? npos : it->second;
}

const IniDocument::Section* IniDocument::FindSection(const std::string& name) const
{
    const size_t s = FindSectionIndex(name);
    return s == npos ? nullptr : &sections_[s];
}

const IniDocument::Entry* IniDocument::FindEntry(const std::string& section, const std::string& key) const
{
    const size_t s = FindSectionIndex(section);
    if (s == npos)
        return nullptr;
    const NameIndex::const_iterator it = keyIndex_[s].find(Fold(key));
    return it == keyIndex_[s].end() ? nullptr : &sections_[s].entries[it->second];
}

size_t IniDocument::AddSection(const std::string& name, uint32_t line)
{
    const std::string folded = Fold(name);
    const NameIndex::const_iterator it = sectionIndex_.find(folded);
    if (it != sectionIndex_.end())
        return it->second;
    Section s;
    s.name = Trim(name);
    s.line = line;
    sections_.push_back(s);
    keyIndex_.push_back(NameIndex());
    sectionIndex_[folded] = sections_.size() - 1;
    return sections_.size() - 1;
}

void IniDocument::Reindex(size_t s)
{
    NameIndex& index = keyIndex_[s];
    index.clear();
    const std::vector<Entry>& entries = sections_[s].entries;
    for (size_t i = 0; i < entries.size(); ++i)
        index[Fold(entries[i].name)] = i;
}

bool IniDocument::Parse(const char* data, size_t size)
{
    Clear();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(data);
    if ((size >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
        (size >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) ||
        (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))))
        return false;
    size_t pos = (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;

    size_t current = npos;
    uint32_t line = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
            ++end;
        ++line;
        ParseLine(data + pos, data + end, line, current);
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            pos = end + 2;
        else
            pos = end + 1;
    }
    for (size_t s = 0; s < sections_.size(); ++s)
        JoinContinuations(s);
    return true;
}

void IniDocument::ParseLine(const char* p, const char* end, uint32_t line, size_t& current)
{
    while (p < end && IsSpace(*p))
        ++p;
    if (p == end || *p == ';')
        return;
    if (*p == '[') {
        const char* close = static_cast<const char*>(std::memchr(p + 1, ']', static_cast<size_t>(end - p - 1)));
        if (!close)
            return;
        const std::string name = Trim(p + 1, close);
        if (name.empty())
            return;
        current = AddSection(name, line);
        return;
    }
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!eq)
        return;
    Entry e;
    e.name = Trim(p, eq);
    e.value = Trim(eq + 1, end);
    if (e.name.empty() || e.value.empty() || current == npos)
        return;
    e.quote = 0;
    if (e.value.size() >= 2 && e.value.front() == '"' && e.value.back() == '"') {
        e.value = e.value.substr(1, e.value.size() - 2);
        e.quote = '"';
    }
    e.line = line;
    // A repeated key keeps its first place and takes the last value.
    Entry& slot = EntryNamed(current, e.name);
    slot.value.swap(e.value);
    slot.quote = e.quote;
    slot.line = e.line;
}

IniDocument::Entry& IniDocument::EntryNamed(size_t s, const std::string& name)
{
    std::vector<Entry>& entries = sections_[s].entries;
    NameIndex& index = keyIndex_[s];
    const std::string folded = Fold(name);
    const NameIndex::const_iterator it = index.find(folded);
    if (it != index.end())
        return entries[it->second];
    Entry e;
    e.name = Trim(name);
    e.quote = 0;
    e.line = 0;
    entries.push_back(e);
    index[folded] = entries.size() - 1;
    return entries.back();
}

void IniDocument::JoinContinuations(size_t s)
{
    std::vector<Entry>& entries = sections_[s].entries;
    std::string base;
    bool number1 = false;
    size_t start = 0;
    while (start < entries.size() && !(SplitPartName(entries[start].name, base, number1) && number1))
        ++start;
    if (start == entries.size())
        return;  // no run starts here
    std::vector<Entry> joined(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(start));
    for (size_t i = start; i < entries.size();) {
        if (!SplitPartName(entries[i].name, base, number1) || !number1) {
            joined.push_back(entries[i]);
            ++i;
            continue;
        }
        Entry run = entries[i];
        run.name = base;
        for (++i; i < entries.size(); ++i) {
            std::string nextBase;
            bool next1 = false;
            if (!SplitPartName(entries[i].name, nextBase, next1) || next1 || !EqualsIgnoringCase(nextBase, base))
                break;
            run.value += entries[i].value;
        }
        joined.push_back(run);
    }
    // A joined key may meet a key of the same name: like a repeated key, it keeps the first
    // place and takes the last value.
    entries.clear();
    keyIndex_[s].clear();
    for (Entry& e : joined) {
        Entry& slot = EntryNamed(s, e.name);
        slot.value.swap(e.value);
        slot.quote = e.quote;
        slot.line = e.line;
    }
}

bool IniDocument::IsStorableSectionName(const std::string& name)
{
    return !Trim(name).empty() && !HasLineBreakOrNul(name) && name.find(']') == std::string::npos;
}

bool IniDocument::IsStorableKeyName(const std::string& name)
{
    const std::string trimmed = Trim(name);
    if (trimmed.empty() || HasLineBreakOrNul(name) || name.find('=') != std::string::npos)
        return false;
    if (trimmed[0] == '[' || trimmed[0] == ';')
        return false;
    std::string base;
    bool number1 = false;
    return !SplitPartName(trimmed, base, number1);
}

bool IniDocument::SetValue(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsStorableSectionName(section) || !IsStorableKeyName(key) || HasLineBreakOrNul(value))
        return false;
    Entry& slot = EntryNamed(AddSection(section, 0), key);
    slot.value = value;
    slot.quote = 0;  // an existing entry keeps its line
    return true;
}

bool IniDocument::RemoveEntry(const std::string& section, const std::string& key)
{
    const size_t s = FindSectionIndex(section);
    if (s == npos)
        return false;
    const NameIndex::const_iterator it = keyIndex_[s].find(Fold(key));
    if (it == keyIndex_[s].end())
        return false;
    std::vector<Entry>& entries = sections_[s].entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex(s);
    return true;
}

bool IniDocument::WriteEntry(std::string& out, const Entry& e, bool mayBeSplit)
{
    const size_t name = e.name.size();
    // A value that would not read back as itself unquoted (empty, blanks at an edge, or wrapped
    // in quotes) is written between quotes.
    bool quoted = e.quote != 0 || !PartReadsBack(e.value);
    const size_t whole = name + 3 + e.value.size() + (quoted ? 2 : 0);
    const auto writeLine = [&out](const std::string& n, const std::string& v, bool q) {
        out += n;
        out += " = ";
        if (q)
            out += '"';
        out += v;
        if (q)
            out += '"';
        out += "\r\n";
    };
    // Room for a part's value beside name, " LineNNNN = " and its quotes.
    const auto room = [name](bool q) -> size_t {
        const size_t fixed = name + (q ? 14 : 12);
        return fixed < kMaxLineLength ? kMaxLineLength - fixed : 0;
    };
    // A name of the form of a first part (as a run joined on loading may carry) would start a run
    // of another key when read back: such a key is always written as parts of its own.
    std::string base;
    bool number1 = false;
    const bool startsRun = SplitPartName(e.name, base, number1) && number1;
    if (!startsRun && (whole <= kMaxLineLength || room(quoted) == 0 || !mayBeSplit)) {
        writeLine(e.name, e.value, quoted);
        return false;
    }
    // A name too long for the line limit still gets its one part, longer than the limit.
    const auto partLength = [&](bool q) -> size_t {
        const size_t r = room(q);
        return r != 0 ? r : (e.value.empty() ? 1 : e.value.size());
    };
    size_t step = partLength(quoted);
    if (!quoted) {
        // Parts that would lose blanks or quotes when read back go between quotes instead.
        for (size_t at = 0; at < e.value.size() && !quoted; at += step)
            quoted = !PartReadsBack(e.value.substr(at, step));
        if (quoted) {
            if (room(true) == 0 && !startsRun) {
                writeLine(e.name, e.value, false);
                return false;
            }
            step = partLength(true);
        }
    }
    unsigned number = 1;
    size_t at = 0;
    do {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, " Line%04u", number);
        writeLine(e.name + suffix, e.value.substr(at, step), quoted);
        at += step;
        ++number;
    } while (at < e.value.size());
    return true;
}

std::string IniDocument::Write() const
{
    std::string out;
    for (size_t s = 0; s < sections_.size(); ++s) {
        if (s > 0)
            out += "\r\n";
        out += '[';
        out += sections_[s].name;
        out += "]\r\n";
        // A long value stays on one line when another key of the section has the form of one of
        // its parts: split, that key would replace a part or extend the run on the next load.
        const std::vector<Entry>& entries = sections_[s].entries;
        std::unordered_set<std::string> partBases;
        for (const Entry& e : entries) {
            std::string base;
            bool number1 = false;
            if (SplitPartName(e.name, base, number1))
                partBases.insert(Fold(base));
        }
        const auto mayBeSplit = [&partBases](const Entry& e) {
            return partBases.empty() || partBases.count(Fold(e.name)) == 0;
        };
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string lines;
            if (!WriteEntry(lines, entries[i], mayBeSplit(entries[i]))) {
                out += lines;
                continue;
            }
            // Written as parts: keys right after it that have the form of further parts of it
            // would extend the run, so they go before it.
            size_t next = i + 1;
            std::string base;
            bool number1 = false;
            for (; next < entries.size() && SplitPartName(entries[next].name, base, number1) && !number1 &&
                   EqualsIgnoringCase(base, entries[i].name);
                 ++next)
                WriteEntry(out, entries[next], mayBeSplit(entries[next]));
            out += lines;
            i = next - 1;
        }
    }
    return out;
}

bool IniDocument::Load(const std::string& path, uint32_t changeWaitMs)
{
    Clear();
    IniDocumentCache::Stamp stamp;
    const bool present = IniDocumentCache::StampOf(path, stamp);
    if (present && IniDocumentCache::CopyIfCurrent(path, stamp, *this))
        return true;
    if (!present && (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
        return false;  // nothing to read, the usual case where no setting was ever saved
    std::unique_ptr<IniFileLock> changeWait;
    if (present && changeWaitMs != kNoChangeWait) {
        const DWORD error = GetLastError();  // what a failed read leaves is the caller's to read
        changeWait.reset(new IniFileLock(path, changeWaitMs));
        SetLastError(error);
    }
    // Readers share delete access, so that a concurrent save can still replace the file.
    qv::vks::osdep::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    FILETIME written;
    if (!GetFileTime(file.Get(), nullptr, nullptr, &written))
        return false;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr))
            return false;
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (!Parse(bytes.data(), bytes.size()))
        return false;
    path_ = path;
    lastWriteTime_ = ToTicks(written);
    IniDocumentCache::Keep(path, IniDocumentCache::Stamp{bytes.size(), lastWriteTime_}, *this);
    return true;
}

bool IniDocument::Save(const std::string& path)
{
    // Keeps the system's reason of a failed step; a step that failed without one is a write fault.
    const auto failed = [this] {
        const DWORD error = GetLastError();
        saveError_ = error != 0 ? error : ERROR_WRITE_FAULT;
        return false;
    };
    saveError_ = 0;
    // Whatever becomes of this save, the next load reads the file.
    IniDocumentCache::Forget(path);
    if (path.empty()) {
        saveError_ = ERROR_INVALID_NAME;
        return false;
    }
    // The target must be writable: open an existing one for writing, or create and delete it.
    {
        qv::vks::osdep::ScopedHandle probe(CreateFileA(path.c_str(), GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.IsValid()) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                return failed();
            probe.Reset(
                CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!probe.IsValid())
                return failed();
            probe.Close();
            DeleteFileA(path.c_str());
        }
    }
    IniTemporaryFile temporary;
    if (!temporary.Create(path) || !temporary.WriteAndFlush(Write()) || !temporary.ReplaceTarget())
        return failed();
    path_ = path;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        lastWriteTime_ = ToTicks(data.ftLastWriteTime);
    return true;
}

}  // namespace skstatic
}  // namespace velto
