/*
 * Splits a browse path in one pass from left to right and yields the ranges found together with
 * the code of the first rule the text broke. A cursor holds the position, while Parse tells the
 * relative forms from the full one and has the cursor read machine, process and item path in that
 * order. Ranges are stored as the pass goes, so a path that ends early still carries the parts
 * before its end, and the machine and process lookups rely on that. Turning codes into HRESULTs is
 * a separate step.
 */
#include "browser/BrowsePath.h"

#include <cwchar>

#include "qv/veltoXT/compat/ResultCodes.h"

namespace skbrow {

namespace compat = qv::veltoXT::compat;

namespace {

bool InNameStopSet(wchar_t c) { return c == L'\\' || c == L'.' || c == L'\'' || c == L'\r' || c == L'\n'; }

// Slash, space and tab end a machine name only. ReadName lets them through, so an item called "my
// item" needs no quotes.
bool InMachineStopSet(wchar_t c) { return InNameStopSet(c) || c == L'/' || c == L' ' || c == L'\t'; }

// Tested after the name has been read, because quotes let a backslash through ReadName and a slash
// passes even without them.
bool ForbiddenInProcess(wchar_t c) { return c == L'\\' || c == L'/' || c == L'\0'; }

// A cursor over the path; every read is checked against the end.
class PathReader {
public:
    // Only the pointer is kept, so the text must outlive the reader.
    PathReader(const wchar_t* text, std::size_t length)
        : text_(text),
          length_(length)
    {
    }

    bool AtEnd() const { return pos_ >= length_; }
    std::size_t Pos() const { return pos_; }
    // The character at pos + ahead, or NUL past the end.
    wchar_t Peek(std::size_t ahead = 0) const
    {
        // Comparing ahead with what remains avoids a sum that could wrap. A NUL inside the text
        // looks the same as the end, so callers that must tell them apart also ask AtEnd or Has.
        return pos_ < length_ && ahead < length_ - pos_ ? text_[pos_ + ahead] : L'\0';
    }
    bool Has(std::size_t count) const { return pos_ <= length_ && count <= length_ - pos_; }
    // Does no check of its own: callers first make sure that the characters exist.
    void Skip(std::size_t count = 1) { pos_ += count; }

    // One component. Unquoted: up to the name stop set. Quoted: to the closing quote, '' being a
    // quote inside; the range includes both outer quotes.
    int ReadName(PathRange& range)
    {
        // The range starts out empty and stays so when a quote is never closed. At the end of the
        // text the result is PathParsed with an empty range, which is why both callers test for
        // the end first.
        range.begin = range.end = pos_;
        if (AtEnd())
            return PathParsed;
        if (Peek() != L'\'') {
            while (!AtEnd() && !InNameStopSet(Peek()))
                Skip();
            range.end = pos_;
            return range.empty() ? PathEmptyName : PathParsed;
        }
        Skip();
        for (;;) {
            if (AtEnd())
                return PathUnclosedQuote;
            if (Peek() == L'\'') {
                // The doubled quote has to be tested before the closing one. In 'it''s' the middle
                // pair is skipped as one step and the last quote closes the name, giving a range
                // of 7 characters.
                if (Peek(1) == L'\'' && Has(2)) {
                    Skip(2);
                    continue;
                }
                Skip();
                range.end = pos_;
                return PathParsed;
            }
            Skip();
        }
    }

    int ReadMachineName(PathRange& range)
    {
        range.begin = range.end = pos_;
        if (AtEnd())
            return PathNoMachine;
        if (InMachineStopSet(Peek()))
            return PathBadMachineStart;
        Skip();
        // The dot is a stop character but is let through after the first position, so host.domain
        // is a single machine name.
        while (!AtEnd() && (!InMachineStopSet(Peek()) || Peek() == L'.'))
            Skip();
        range.end = pos_;
        return PathParsed;
    }

    int ReadProcessName(PathRange& range)
    {
        range.begin = range.end = pos_;
        if (AtEnd())
            return PathNoProcess;
        const int code = ReadName(range);
        // An empty name counts as a missing process, whereas an unclosed quote keeps its own code
        // below.
        if (code == PathEmptyName || (code == PathParsed && range.empty()))
            return PathNoProcess;
        if (code != PathParsed)
            return code;
        for (std::size_t i = range.begin; i < range.end; ++i)
            if (ForbiddenInProcess(text_[i]))
                return PathBadProcess;
        return PathParsed;
    }

    int ReadItemPath(PathRange& range)
    {
        range.begin = range.end = pos_;
        // Leading "..\" groups.
        while (!AtEnd() && Peek() == L'.') {
            // Each group must be exactly two dots and a backslash. "..\..\item" takes two rounds,
            // and the groups stay inside the range because begin was set before them.
            if (!(Peek(1) == L'.' && Peek(2) == L'\\' && Has(3)))
                return PathBadDots;
            Skip(3);
            if (!AtEnd() && Peek() == L'\\')
                return PathEmptyComponent;
        }
        if (AtEnd())
            return PathNoItem;
        PathRange name;
        int code = ReadName(name);
        if (code != PathParsed)
            return code;
        while (!AtEnd() && (Peek() == L'\\' || Peek() == L'.')) {
            Skip();
            // One trailing separator is accepted and belongs to the range: "a.b." gives 0 to 4.
            if (AtEnd())
                break;
            if (Peek() == L'\\' || Peek() == L'.')
                return PathEmptyComponent;
            code = ReadName(name);
            if (code != PathParsed)
                return code;
        }
        range.end = pos_;
        return AtEnd() ? PathParsed : PathBadDots;
    }

private:
    const wchar_t* text_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

// Returns the first code other than PathParsed. For "\\.\proc\a.b" the machine is 2 to 3, the
// process 4 to 8 and the item path 9 to 12, each end being exclusive.
int Parse(PathReader& r, ParsedBrowsePath& out)
{
    if (r.Peek() != L'\\' || r.AtEnd())
        return r.ReadItemPath(out.item);

    // A single leading backslash. One "..\" group is skipped here and stays outside the item
    // range, so the range of "\..\item" begins at 4; a second group ends in PathEmptyComponent at
    // the check below.
    if (r.Peek(1) != L'\\' || !r.Has(2)) {
        r.Skip();
        if (!r.AtEnd() && r.Peek() == L'.') {
            if (!(r.Peek(1) == L'.' && r.Peek(2) == L'\\' && r.Has(3)))
                return PathBadDots;
            r.Skip(3);
        }
        if (!r.AtEnd() && (r.Peek() == L'\\' || r.Peek() == L'.'))
            return PathEmptyComponent;
        return r.ReadItemPath(out.item);
    }

    r.Skip(2);
    if (r.AtEnd())
        return PathNoMachine;
    if (r.Peek() == L'\\')
        return PathThreeBackslashes;
    if (r.Peek() == L'.') {
        out.machine.begin = r.Pos();
        r.Skip();
        out.machine.end = r.Pos();
        if (!r.AtEnd() && r.Peek() != L'\\')
            return PathBadLocalMachine;
    } else {
        const int code = r.ReadMachineName(out.machine);
        if (code != PathParsed)
            return code;
    }

    // The machine range is already stored, so "\\host" still gives MachinePart its answer.
    if (r.AtEnd())
        return PathNoProcess;
    // Reached when another stop character ended the name, such as the space in "\\my host\p".
    if (r.Peek() != L'\\')
        return PathMachineNotEnded;
    r.Skip();
    if (!r.AtEnd() && (r.Peek() == L'\\' || r.Peek() == L'.'))
        return PathEmptyComponent;
    int code = r.ReadProcessName(out.process);
    if (code != PathParsed)
        return code;

    if (r.AtEnd())
        return PathNoItem;
    if (r.Peek() != L'\\')
        return PathBadProcess;
    r.Skip();
    if (!r.AtEnd() && (r.Peek() == L'\\' || r.Peek() == L'.'))
        return PathEmptyComponent;
    return r.ReadItemPath(out.item);
}

}  // namespace

ParsedBrowsePath ParseBrowsePath(const wchar_t* path, std::size_t length)
{
    ParsedBrowsePath out;
    PathReader reader(path, length);
    out.code = Parse(reader, out);
    return out;
}

std::int32_t BrowsePathResult(int code)
{
    switch (code) {
    case PathParsed:
        return 0;
    case PathNoItem:
        return static_cast<std::int32_t>(compat::kCodePathNoItem);
    case PathNoMachine:
        return static_cast<std::int32_t>(compat::kCodePathNoMachine);
    case PathNoProcess:
        return static_cast<std::int32_t>(compat::kCodePathNoProcess);
    case PathThreeBackslashes:
        return static_cast<std::int32_t>(compat::kCodePathThreeBackslashes);
    case PathPastEnd:
        return static_cast<std::int32_t>(compat::kCodePathPastEnd);
    case PathMachineNotEnded:
        return static_cast<std::int32_t>(compat::kCodePathMachineNotEnded);
    case PathEmptyComponent:
        return static_cast<std::int32_t>(compat::kCodePathEmptyComponent);
    case PathBadProcess:
        return static_cast<std::int32_t>(compat::kCodePathBadProcess);
    case PathBadLocalMachine:
        return static_cast<std::int32_t>(compat::kCodePathBadLocalMachine);
    case PathBadDots:
        return static_cast<std::int32_t>(compat::kCodePathBadDots);
    case PathEmptyName:
        return static_cast<std::int32_t>(compat::kCodePathEmptyName);
    case PathBadMachineStart:
        return static_cast<std::int32_t>(compat::kCodePathBadMachineStart);
    case PathUnclosedQuote:
        return static_cast<std::int32_t>(compat::kCodePathUnclosedQuote);
    default:
        return static_cast<std::int32_t>(compat::kCodeFail);
    }
}

PathPart MachinePart(const wchar_t* path)
{
    PathPart part;
    if (path == nullptr)
        return part;
    const ParsedBrowsePath parsed = ParseBrowsePath(path, std::wcslen(path));
    // "\\host" ends with PathNoProcess and "\\host\proc" with PathNoItem; in both the machine
    // range is complete.
    const bool usable = parsed.code == PathParsed || parsed.code == PathNoItem || parsed.code == PathNoProcess;
    if (usable && !parsed.machine.empty()) {
        part.range = parsed.machine;
        return part;
    }
    // A missing machine is an empty part with result 0. Relative paths get the same, since
    // PathParsed also maps to 0.
    part.result = parsed.code == PathNoMachine ? 0 : BrowsePathResult(parsed.code);
    return part;
}

PathPart ProcessPart(const wchar_t* path)
{
    PathPart part;
    if (path == nullptr) {
        part.result = static_cast<std::int32_t>(compat::kCodePathNoMachine);
        return part;
    }
    const ParsedBrowsePath parsed = ParseBrowsePath(path, std::wcslen(path));
    const bool usable = parsed.code == PathParsed || parsed.code == PathNoItem;
    if (usable && !parsed.process.empty()) {
        part.range = parsed.process;
        return part;
    }
    // Only a missing process is excused here; "\\" alone reports the missing machine as an error,
    // as a null path does.
    part.result = parsed.code == PathNoProcess ? 0 : BrowsePathResult(parsed.code);
    return part;
}

}  // namespace skbrow
