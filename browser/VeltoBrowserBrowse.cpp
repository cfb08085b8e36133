// class VeltoBrowser (VeltoBrowserObject.h), its Browse: from a path to a listing (machines, a
// machine's services, or a request to one of the two services of a process).
#define QV_SOURCE "browser\\VeltoBrowser"

#include "browser/VeltoBrowserObject.h"

#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "browser/BrowserConn.h"
#include "browser/ListMachines.h"
#include "browser/ListServices.h"
#include "qv/vks/EqualTextNoCase.h"
#include "qv/vks/Unquote.h"

namespace skbrow {

using qv::vks::StringBase;

// Both the Type bit and a non-null Name are needed for a record to count. The loop has no early
// exit, so with two matches of types 5 and 7 the answer is 7. The caller must hold recordsLock_,
// because an append from a connection's thread could move the vector while it is walked.
int VeltoBrowser::FindRecordType(const StringBase<>& path)
{
    int type = -1;
    for (const OwnedBrowseRecord& rec : records_) {
        if (!(rec->fieldMask & BrowseFieldType) || rec->Name == nullptr)
            continue;
        if (qv::vks::EqualTextNoCase(rec->Name, SysStringLen(rec->Name), path.c_str(), path.length()))
            type = rec->Type;
    }
    return type;
}

HRESULT VeltoBrowser::DoBrowse(const wchar_t* path)
{
    // Queued behind the browse that the last Release aborted: nothing of the browser is used.
    if (released_.load())
        return E_ABORT;
    const StringBase<> pathText(path);  // null is ""
    {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        cursor_ = 0;
    }
    status_ = 0;

    // The same path again after it was listed: the records stay and enumeration starts over.
    if (!forceBrowse_.load() && currentPathListed_ && pathText == currentPath_)
        return S_OK;
    forceBrowse_ = 0;

    BrowseKind fromRecord;
    {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        fromRecord = RecordBrowseKind(FindRecordType(pathText));
        if (fromRecord == BrowseKind::Refused)
            return E_FAIL;           // the records and the current path stay
        currentPathListed_ = false;  // until this browse succeeds
        ClearRecords();
    }

    const BrowseTarget target = ClassifyBrowse(path, fromRecord);
    std::int32_t status = 0;
    switch (target.kind) {
    case BrowseKind::Failed:
        status = target.failure;
        break;
    case BrowseKind::Machines:
        status = BrowseMachines();
        break;
    case BrowseKind::Services:
        status = BrowseServices(target.machine);
        break;
    case BrowseKind::ProcessManager:
        status = BrowseProcessManager(pathText, target.machine, qv::vks::Unquote(target.process));
        break;
    case BrowseKind::ItemBrowser:
        status = BrowseItemBrowser(pathText, target);
        break;
    case BrowseKind::Process:
        status = BrowseProcess(pathText, target);
        break;
    case BrowseKind::ByPath:
    case BrowseKind::Refused:
        break;  // decided above
    }

    currentPath_ = pathText;
    status_ = status;
    // The root and a null path (which lists the machines too) are listed afresh every time; a
    // failure is never answered from the list it left.
    currentPathListed_ = path != nullptr && status >= 0 && pathText != StringBase<>(L"\\\\");
    return status;
}

std::int32_t VeltoBrowser::BrowseMachines()
{
    std::vector<OwnedBrowseRecord> recs;
    ListMachines(machineList_, classAdsTimeoutMs_, recs);
    AppendRecords(recs);
    return 0;  // the root answers an empty list, never the list's failure
}

std::int32_t VeltoBrowser::BrowseServices(const StringBase<>& machine)
{
    std::vector<OwnedBrowseRecord> recs;
    const std::int32_t status = ListServices(machine, classAdsTimeoutMs_, recs);
    // Appended whatever the status, so records gathered before a failure can still be enumerated.
    AppendRecords(recs);
    return status;
}

std::int32_t VeltoBrowser::BrowseProcessManager(const StringBase<>& path, const StringBase<>& machine,
                                                const StringBase<>& process)
{
    procConn_->SetTarget(machine, process);
    return procConn_->SendRequest(kMsgListProcessManager, path.c_str(), nullptr);
}

std::int32_t VeltoBrowser::BrowseItemBrowser(const StringBase<>& path, const BrowseTarget& target)
{
    const std::int32_t status = ResolveProcess(path, target.machine, target.process);
    return status < 0 ? status : SendToItemBrowser(path);
}

std::int32_t VeltoBrowser::BrowseProcess(const StringBase<>& path, const BrowseTarget& target)
{
    const std::int32_t status = ResolveProcess(path, target.machine, target.process);
    if (status < 0)
        return status;
    if (service_ == StringBase<>(L"PROCESS"))
        return BrowseProcessManager(path, machine_, process_);
    if (service_ == StringBase<>(L"ZEZIRIVADI_BROWSER"))
        return SendToItemBrowser(path);
    return E_FAIL;
}

std::int32_t VeltoBrowser::SendToItemBrowser(const StringBase<>& path)
{
    // Relies on machine_, process_ and itemPath_ as ResolveProcess left them, so it must follow a
    // successful call of that.
    ctrlConn_->SetTarget(machine_, process_);
    return ctrlConn_->SendRequest(kMsgListItemBrowser, path.c_str(), itemPath_.c_str());
}

std::int32_t VeltoBrowser::ResolveProcess(const StringBase<>& path, const StringBase<>& machine,
                                          const StringBase<>& process)
{
    const bool hit =
        process == cachedProcess_ && (machine == cachedMachine_ || (machine == machine_ && !cachedMachine_.empty()));
    if (hit) {
        itemPath_ = path;
        return 0;
    }
    procConn_->SetTarget(machine, qv::vks::Unquote(process));
    const ResolveOutcome outcome = procConn_->ResolveProcess(path.c_str());
    if (outcome.status >= 0 && !outcome.resolved) {
        // A success that names no machine, process or service points nowhere: the browse is
        // refused as one of a service we cannot browse, and neither this resolution nor the one
        // before it is kept, so that the next browse resolves afresh.
        machine_.clear();
        process_.clear();
        service_.clear();
        itemPath_.clear();
        cachedMachine_.clear();
        cachedProcess_.clear();
        return E_FAIL;
    }
    if (outcome.resolved) {
        machine_ = outcome.resolution.machine;
        process_ = outcome.resolution.process;
        service_ = outcome.resolution.service;
        itemPath_ = outcome.resolution.itemPath;
    }
    if (outcome.status >= 0) {
        cachedMachine_ = machine;
        cachedProcess_ = process;
    } else {
        cachedMachine_.clear();
        cachedProcess_.clear();
    }
    return outcome.status;
}

}  // namespace skbrow
