// Which listing a browse of a path makes: from the record of the last browse that the path
// names, if any, else from the path's machine and process parts.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace skbrow {

enum class BrowseKind {
    ByPath,          // no record decides: the path's parts do
    Refused,         // a record of a type that cannot be browsed: E_FAIL, the records stay
    Failed,          // the part the browse needs does not parse
    Machines,        // the root: the machine list
    Services,        // a machine's services, from its service query
    ProcessManager,  // a list request to the process manager
    ItemBrowser,     // resolve the process, then a list request to its item browser
    Process,         // resolve the process, then a list request to the service it names
};

// The kind a record of this Type decides (-1: no record named the path).
BrowseKind RecordBrowseKind(int type);

struct BrowseTarget {
    BrowseKind kind = BrowseKind::ByPath;
    std::int32_t failure = 0;       // Failed: the HRESULT the browse answers
    qv::vks::StringBase<> machine;  // machine part
    qv::vks::StringBase<> process;  // process part, quotes kept
};

// The listing for path (null is the root), given the kind its record decided.
BrowseTarget ClassifyBrowse(const wchar_t* path, BrowseKind fromRecord);

}  // namespace skbrow
