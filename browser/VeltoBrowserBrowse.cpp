// Browse: from a path to a listing (machines, a machine's services, or a request to one of the
// two services of a process).
#define QV_SOURCE "browser\\VeltoBrowser"

#include "browser/VeltoBrowserObject.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "browser/BrowseExtra.h"
#include "browser/BrowsePath.h"
#include "browser/BrowseRecordFields.h"
#include "browser/BrowserConn.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/veltoXT/machineDiscovery/IMachine.h"
#include "qv/veltoXT/machineDiscovery/NewMachineList.h"
#include "qv/vks/EqualTextNoCase.h"
#include "qv/vks/Unquote.h"
#include "qv/vks/osdep/Sleep.h"

namespace skbrow {

using qv::vks::StringBase;

namespace {

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t kTimedOut = static_cast<std::int32_t>(0x8ABC0009u);

enum class Kind { None, Machine, ProcessManager, ItemBrowser, Refused };

StringBase<> Part(const wchar_t* path, const PathRange& range)
{
    return StringBase<>(path + range.begin, static_cast<std::uint32_t>(range.length()));
}

std::uint16_t ServiceType(const StringBase<>& service)
{
    if (service == StringBase<>(L"PROCESS"))
        return BrowseTypeProcessManager;
    if (service == StringBase<>(L"MARLOCK"))
        return BrowseTypeMarlock;
    if (service == StringBase<>(L"AlarmServer"))
        return BrowseTypeAlarmServer;
    return BrowseTypeService;
}

BSTR NewBstr(const StringBase<>& s)
{
    BSTR b = SysAllocStringLen(s.c_str(), s.length());
    if (b == nullptr)
        throw std::bad_alloc();
    return b;
}

}  // namespace

int VeltoBrowser::FindRecordKind(const StringBase<>& path)
{
    int type = -1;
    for (const BrowseRecord& rec : records_) {
        if (!(rec.fieldMask & BrowseFieldType) || rec.Name == nullptr)
            continue;
        if (qv::vks::EqualTextNoCase(rec.Name, SysStringLen(rec.Name), path.c_str(), path.length()))
            type = rec.Type;
    }
    return type;
}

HRESULT VeltoBrowser::DoBrowse(const wchar_t* path)
{
    const StringBase<> pathText(path);  // null is ""
    {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        cursor_ = 0;
    }
    status_ = 0;

    // The same path again: the records stay and enumeration starts over.
    if (!forceBrowse_.load() && pathText == currentPath_ && currentPath_ != StringBase<>(L"\\\\"))
        return S_OK;
    forceBrowse_ = 0;

    Kind kind = Kind::None;
    {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        const int type = FindRecordKind(pathText);
        if (type == 1)
            kind = Kind::Machine;
        else if (type == 2 || type == 4)
            kind = Kind::ProcessManager;
        else if (type >= 5 && type <= 7)
            kind = Kind::ItemBrowser;
        else if (type >= 0)
            kind = Kind::Refused;
        if (kind == Kind::Refused)
            return E_FAIL;
        ClearRecords();
    }

    const PathPart machinePart = MachinePart(path);
    const PathPart processPart = ProcessPart(path);
    const StringBase<> machine = path ? Part(path, machinePart.range) : StringBase<>();
    const StringBase<> process = path ? Part(path, processPart.range) : StringBase<>();

    switch (kind) {
    case Kind::Machine:
        ListServices(machine);
        break;
    case Kind::ProcessManager:
        status_ = 0;
        procConn_->SetTarget(machine, qv::vks::Unquote(process));
        procConn_->SendRequest(kMsgListProcessManager, pathText.c_str(), nullptr);
        break;
    case Kind::ItemBrowser:
        if (ResolveProcess(pathText, machine, process) >= 0)
            SendToItemBrowser(pathText);
        break;
    default:
        if (machine.empty()) {
            if (machinePart.result < 0)
                status_ = machinePart.result;
            else
                ListMachines();
        } else if (process.empty()) {
            if (processPart.result < 0)
                status_ = processPart.result;
            else
                ListServices(machine);
        } else if (ResolveProcess(pathText, machine, process) >= 0) {
            StringBase<> service;
            {
                qv::vks::osdep::CriticalSectionGuard guard(resolutionLock_);
                service = service_;
            }
            if (service == StringBase<>(L"PROCESS")) {
                StringBase<> targetMachine, targetProcess;
                {
                    qv::vks::osdep::CriticalSectionGuard guard(resolutionLock_);
                    targetMachine = machine_;
                    targetProcess = process_;
                }
                status_ = 0;
                procConn_->SetTarget(targetMachine, targetProcess);
                procConn_->SendRequest(kMsgListProcessManager, pathText.c_str(), nullptr);
            } else if (service == StringBase<>(L"ZEZIRIVADI_BROWSER")) {
                SendToItemBrowser(pathText);
            } else {
                status_ = kFail;
            }
        }
        break;
    }

    currentPath_ = pathText;
    return status_.load();
}

void VeltoBrowser::SendToItemBrowser(const StringBase<>& path)
{
    StringBase<> targetMachine, targetProcess, itemPath;
    {
        qv::vks::osdep::CriticalSectionGuard guard(resolutionLock_);
        targetMachine = machine_;
        targetProcess = process_;
        itemPath = itemPath_;
    }
    status_ = 0;
    ctrlConn_->SetTarget(targetMachine, targetProcess);
    ctrlConn_->SendRequest(kMsgListItemBrowser, path.c_str(), itemPath.c_str());
}

std::int32_t VeltoBrowser::ResolveProcess(const StringBase<>& path, const StringBase<>& machine,
                                          const StringBase<>& process)
{
    status_ = 0;
    {
        qv::vks::osdep::CriticalSectionGuard guard(resolutionLock_);
        const bool hit = process == cachedProcess_ &&
                         (machine == cachedMachine_ || (machine == machine_ && !cachedMachine_.empty()));
        if (hit) {
            itemPath_ = path;
            return 0;
        }
    }
    procConn_->SetTarget(machine, qv::vks::Unquote(process));
    procConn_->SendRequest(kMsgResolveProcess, path.c_str(), nullptr);
    const std::int32_t status = status_.load();
    qv::vks::osdep::CriticalSectionGuard guard(resolutionLock_);
    if (status >= 0) {
        cachedMachine_ = machine;
        cachedProcess_ = process;
    } else {
        cachedMachine_.clear();
        cachedProcess_.clear();
    }
    return status;
}

void VeltoBrowser::ListMachines()
{
    namespace discovery = qv::veltoXT::machineDiscovery;
    qv::vks::Status status;
    if (!machineList_) {
        // Kept only when its first refresh worked, so that the next root listing tries again.
        discovery::NewMachineList(machineList_, 1, classAdsTimeoutMs_, 0, 1, &status);
    } else {
        machineList_->Refresh(1, &status);
    }
    status_ = 0;
    if (status.Failed() || !machineList_)
        return;  // the root answers an empty list, never the list's failure

    qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
    const std::uint32_t count = machineList_->GetMachineCount();
    discovery::IMachine* machine = nullptr;
    for (std::uint32_t i = 0; i < count && machineList_->GetMachine(i, &machine); ++i) {
        wchar_t extra[16] = {};
        AppendBrowseExtraInt(L"0", machine->GetFlags(), extra);
        BrowseRecord rec{};
        rec.fieldMask = 0x009F;
        rec.Separator[0] = L'\\';
        rec.Separator[1] = L'\\';
        rec.Type = BrowseTypeMachine;
        try {
            rec.Name = NewBstr(machine->GetName());
            rec.Extra = NewBstr(StringBase<>(extra));
            records_.push_back(rec);
        } catch (...) {
            ClearBrowseRecord(rec);
            machine->Release();
            throw;
        }
    }
    if (machine)
        machine->Release();
}

void VeltoBrowser::ListServices(const StringBase<>& machine)
{
    namespace compat = qv::veltoXT::compat;
    const std::uint32_t polls =
        std::min<std::uint32_t>(classAdsTimeoutMs_ > 2500 ? 5000 : 2 * classAdsTimeoutMs_, 5000) / 100;
    qv::vks::Status status;
    qv::vks::RefPtr<compat::IServiceQuery> query = compat::GetServiceQuery(machine, status);
    if (query) {
        std::uint32_t count = 0;
        for (;;) {
            if (query->Poll(status))
                break;
            if (status.Failed())
                break;
            qv::vks::osdep::Sleep(100);
            if (++count >= polls) {
                status.SetFailure(static_cast<std::uint32_t>(kTimedOut));
                break;
            }
        }
        if (!status.Failed()) {
            qv::vks::Vector<compat::ServiceInfo> services;
            query->GetServices(services, false, false, status);
            if (!status.Failed()) {
                qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
                for (const compat::ServiceInfo& info : services) {
                    BrowseRecord rec{};
                    rec.fieldMask = 0x008F;
                    rec.Name = NewBstr(info.process);
                    rec.Separator[0] = L'\\';
                    rec.Type = ServiceType(info.service);
                    try {
                        records_.push_back(rec);
                    } catch (...) {
                        ClearBrowseRecord(rec);
                        throw;
                    }
                }
            }
        }
    } else if (!status.Failed()) {
        status.SetFailure(0x8ABC7002u);
    }
    status_ = status.Code();
}

}  // namespace skbrow
