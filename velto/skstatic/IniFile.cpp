#include "velto/skstatic/IniFile.h"

#include <windows.h>

#include <string>

#include "qv/vks/NumericCast.h"

namespace velto {
namespace skstatic {

namespace {

std::string ToStd(const qv::vks::NarrowString& s) { return std::string(s.c_str(), s.length()); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Compares without ASCII case and ignores blanks at both ends of value; word itself must carry
// none.
bool EqualsWord(const std::string& value, const char* word)
{
    size_t b = 0, e = value.size();
    while (b < e && IsBlank(value[b]))
        ++b;
    while (e > b && IsBlank(value[e - 1]))
        --e;
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (b + i >= e)
            return false;
        char c = value[b + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        char w = word[i];
        if (w >= 'a' && w <= 'z')
            w = static_cast<char>(w - 'a' + 'A');
        if (c != w)
            return false;
    }
    // The whole trimmed value must be used up, so "Trues" does not match "True".
    return b + i == e;
}

}  // namespace

IniFile::IniFile(const qv::vks::NarrowString& path, const qv::vks::NarrowString& section, uint32_t changeWaitMs)
    : defaultSection_("Quorvane"),
      defaultKey_("Default"),
      section_(section),
      path_(path),
      loaded_(false),
      keepFile_(false)
{
    SetLastError(0);
    loaded_ = document_.Load(ToStd(path_), changeWaitMs);
    if (!loaded_) {
        const DWORD loadError = GetLastError();
        const DWORD attributes = GetFileAttributesA(path_.c_str());
        const DWORD error = attributes != INVALID_FILE_ATTRIBUTES ? 0 : GetLastError();
        keepFile_ = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        // Why it stays unwritten: the system's reason it could not be read, if it gave one.
        if (keepFile_)
            keepReason_ = loadError != 0                                 ? loadError
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED
                                                                         : ERROR_INVALID_DATA;
    }
}

std::string IniFile::SectionName(const qv::vks::NarrowString& section) const
{
    return ToStd(section.empty() ? defaultSection_ : section);
}

std::string IniFile::KeyName(const qv::vks::NarrowString& key) const { return ToStd(key.empty() ? defaultKey_ : key); }

const IniDocument::Entry* IniFile::Find(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key) const
{
    return document_.FindEntry(SectionName(section), KeyName(key));
}

// Accepts blanks, an optional "+" and decimal digits up to 4294967295; value is left untouched on
// every false return.
bool IniFile::GetInt(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, uint32_t& value) const
{
    const IniDocument::Entry* e = Find(section, key);
    if (!e)
        return false;
    const std::string& v = e->value;
    size_t i = 0;
    // Blanks can remain here because the document trims a value before it takes off the quotes.
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    if (i == v.size())
        return false;
    if (v[i] == '-')
        return false;
    if (v[i] == '+')
        ++i;
    uint64_t number = 0;
    const size_t firstDigit = i;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(v[i] - '0');
        // Checked after each digit, so the 64-bit sum cannot wrap: 4294967296 fails on its last
        // digit, when 429496729 * 10 + 6 passes the limit.
        if (number > 0xFFFFFFFFu)
            return false;
    }
    if (i == firstDigit)
        return false;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    if (i != v.size())
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool IniFile::GetBool(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, bool& value) const
{
    const IniDocument::Entry* e = Find(section, key);
    if (!e)
        return false;
    if (EqualsWord(e->value, "True"))
        value = true;
    else if (EqualsWord(e->value, "False"))
        value = false;
    else
        return false;
    return true;
}

bool IniFile::HasKey(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key) const
{
    return Find(section, key) != nullptr;
}

bool IniFile::SetBool(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key, bool value)
{
    return document_.SetValue(SectionName(section), KeyName(key), value ? "True" : "False");
}

void IniFile::RemoveKey(const qv::vks::NarrowString& section, const qv::vks::NarrowString& key)
{
    document_.RemoveEntry(SectionName(section), KeyName(key));
}

void IniFile::GetKeys(const qv::vks::NarrowString& section, qv::vks::Vector<qv::vks::NarrowString>& keys) const
{
    // Cleared first, so a missing section yields an empty list.
    keys.clear();
    const IniDocument::Section* s = document_.FindSection(SectionName(section));
    if (!s)
        return;
    keys.reserve(qv::vks::NumericCast<uint32_t>(s->entries.size()));
    for (const IniDocument::Entry& e : s->entries)
        keys.push_back(qv::vks::NarrowString(e.name.c_str(), qv::vks::NumericCast<uint32_t>(e.name.size())));
}

bool IniFile::Save()
{
    // With keepFile_ set the document is empty or holds only later edits, and writing it would
    // replace the unread file's content.
    if (keepFile_ || !document_.Save(ToStd(path_)))
        return false;
    loaded_ = true;
    return true;
}

}  // namespace skstatic
}  // namespace velto
