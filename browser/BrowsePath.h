// Parsing of browse paths into machine, process and item-path ranges.
//
//   \\machine\process\item.item      machine "." is the local machine as written
//   \\host.domain\'my proc'\a.b      quoted names keep their quotes in the range
//   item.item, \item, \..\item       relative forms: an item path alone
#pragma once

#include <cstddef>
#include <cstdint>

namespace skbrow {

// Parse result codes; BrowsePathResult turns them into HRESULTs.
enum BrowsePathCode : int {
    PathParsed = 0,
    PathNoItem = 2,     // no item path after the process
    PathNoMachine = 3,  // no machine name after "\\"
    PathNoProcess = 4,  // no process name after the machine
    PathThreeBackslashes = 5,
    PathPastEnd = 6,
    PathMachineNotEnded = 7,  // machine name not followed by "\"
    PathEmptyComponent = 8,   // a separator followed by "\" or "."
    PathBadProcess = 9,       // bad character in the process, or process not followed by "\"
    PathBadLocalMachine = 10,
    PathBadDots = 11,  // bad ".." form, or text left after the item path
    PathEmptyName = 12,
    PathBadMachineStart = 13,
    PathUnclosedQuote = 14,
};

struct PathRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
    std::size_t length() const { return end - begin; }
};

struct ParsedBrowsePath {
    int code = PathParsed;
    PathRange machine;
    PathRange process;
    PathRange item;
};

// Parses path[0, length). Ranges index into the path.
ParsedBrowsePath ParseBrowsePath(const wchar_t* path, std::size_t length);

// The HRESULT of a parse code (E_FAIL for codes without one of their own).
std::int32_t BrowsePathResult(int code);

// The machine and process parts of a path, with the result the browse uses for each.
struct PathPart {
    PathRange range;
    std::int32_t result = 0;
};
// Null path: empty part, result 0 (the root).
PathPart MachinePart(const wchar_t* path);
// Null path: empty part, result 0x8ABC0022.
PathPart ProcessPart(const wchar_t* path);

}  // namespace skbrow
