/*
 * Chooses the listing in two steps: RecordBrowseKind turns a record's type into a kind, and
 * ClassifyBrowse lets the path's own parts decide only when that kind is ByPath.
 */
#include "browser/ClassifyBrowse.h"

#include "browser/BrowsePath.h"
#include "browser/VeltoBrowser.h"

namespace skbrow {

using qv::vks::StringBase;

namespace {

StringBase<> Part(const wchar_t* path, const PathRange& range)
{
    return StringBase<>(path + range.begin, static_cast<std::uint32_t>(range.length()));
}

}  // namespace

BrowseKind RecordBrowseKind(int type)
{
    if (type < 0)
        return BrowseKind::ByPath;
    if (type == BrowseTypeMachine)
        return BrowseKind::Services;
    if (type == BrowseTypeProcessManager || type == BrowseTypeProcessManagerEntry)
        return BrowseKind::ProcessManager;
    if (type >= BrowseTypeItemBrowserFirst && type <= BrowseTypeItemBrowserLast)
        return BrowseKind::ItemBrowser;
    // Types 0, 9 and 25, which ListServices gives to services other than "PROCESS", end here, as
    // do 3 and 8.
    return BrowseKind::Refused;
}

BrowseTarget ClassifyBrowse(const wchar_t* path, BrowseKind fromRecord)
{
    // Both parsers run before the null test, so they have to accept a null path.
    const PathPart machinePart = MachinePart(path);
    const PathPart processPart = ProcessPart(path);
    BrowseTarget target;
    if (path != nullptr) {
        target.machine = Part(path, machinePart.range);
        target.process = Part(path, processPart.range);
    }
    target.kind = fromRecord;
    // The machine and process parts are already filled in for a kind that a record decided.
    if (fromRecord != BrowseKind::ByPath)
        return target;
    // An empty machine part is a parse failure when its result is negative, otherwise the root.
    if (target.machine.empty()) {
        target.kind = machinePart.result < 0 ? BrowseKind::Failed : BrowseKind::Machines;
        target.failure = machinePart.result;
    } else if (target.process.empty()) {
        target.kind = processPart.result < 0 ? BrowseKind::Failed : BrowseKind::Services;
        target.failure = processPart.result;
    } else {
        target.kind = BrowseKind::Process;
    }
    return target;
}

}  // namespace skbrow
