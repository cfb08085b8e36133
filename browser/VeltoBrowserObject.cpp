// class VeltoBrowser (VeltoBrowserObject.h): its interfaces, record list and shutdown; what a
// browse does with its path is in VeltoBrowserBrowse.cpp.
#define QV_SOURCE "browser\\VeltoBrowser"

#include "browser/VeltoBrowserObject.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "browser/BrowseRecordFields.h"
#include "browser/BrowseSettings.h"
#include "browser/BrowserConn.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/ReleaseAssert.h"

namespace skbrow {

namespace {

// The identifiers answered with the primary interface, in the order they are tested.
const IID* const kPrimaryIids[] = {&IID_IVeltoBrowser, &IID_IVeltoBrowserEx, &IID_IVeltoBrowserEx2,
                                   &IID_IVeltoBrowserEx3};

// Types GetNext shows: machines, "PROCESS" services and the servers' types 4 to 8 and 10 to 24.
bool Shown(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= 8) || (type >= 10 && type <= 24);
}

}  // namespace

VeltoBrowser::VeltoBrowser(IUnknown* owner)
    : refCount_(1),
      connRefs_(0),
      callback_(nullptr),
      released_(false),
      cursor_(0),
      currentPath_(L"\\\\"),
      currentPathListed_(false),
      status_(0),
      owner_(owner),
      shutdownEvent_(nullptr),
      classAdsTimeoutMs_(0),
      forceBrowse_(0)
{
    if (owner_)
        owner_->AddRef();
    qv::vks::Status status;
    manager_ = qv::veltoXT::compat::AcquireClientSocketManager(status);
}

// The reference taken on the callback is given back in the destructor, so this is meant to run
// once per object.
bool VeltoBrowser::Initialise(IUnknown* callback)
{
    callback_ = callback;
    if (callback_)
        callback_->AddRef();
    const BrowseTimeouts& timeouts = GetBrowseTimeouts();
    classAdsTimeoutMs_ = timeouts.classAdsMs;
    procConn_ = new BrowserConn(*this, L"PROCESS", timeouts.procManMs);
    ctrlConn_ = new BrowserConn(*this, L"ZEZIRIVADI_BROWSER", timeouts.ctrlEnvMs);
    return true;
}

VeltoBrowser::~VeltoBrowser()
{
    if (owner_)
        owner_->Release();
    if (callback_)
        callback_->Release();
    {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        ClearRecords();
    }
    // After a last Release both pointers are already empty, because it moved them into its own
    // locals.
    machineList_.reset();
    manager_.reset();
}

void VeltoBrowser::Destroy() noexcept { delete this; }

HRESULT VeltoBrowser::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    void* found = nullptr;
    // IUnknown must give the same pointer on every query, as COM compares objects by it. The casts
    // matter because each base has its own table pointer at a different address.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *kPrimaryIids[0]))
        found = static_cast<IVeltoBrowserEx3*>(this);
    else if (IsEqualIID(iid, IID_IServerCallBack))
        found = static_cast<IServerCallBack*>(this);
    else
        for (const IID* primary : kPrimaryIids)
            if (IsEqualIID(iid, *primary))
                found = static_cast<IVeltoBrowserEx3*>(this);
    *out = found;
    if (found == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG VeltoBrowser::AddRef() { return ++refCount_; }

ULONG VeltoBrowser::Release()
{
    const std::uint32_t left = --refCount_;
    if (left != 0)
        return left;
    // Close first, without callLock_: a browse under way on another thread (a client that
    // released the browser it still uses) ends with E_ABORT instead of running to its time-out.
    // The connections stay the object's until no call runs.
    released_ = true;
    if (procConn_)
        procConn_->Abort();
    if (ctrlConn_)
        ctrlConn_->Abort();
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocketManager> manager;
    qv::vks::RefPtr<qv::veltoXT::machineDiscovery::IMachineList> machineList;
    qv::vks::RefPtr<BrowserConn> proc;
    qv::vks::RefPtr<BrowserConn> ctrl;
    qv::vks::osdep::Event done(false, false);
    {
        // Waits for the call under way to return. From here on only locals: the object may be
        // destroyed (on any thread) once both connections have let go.
        qv::vks::osdep::CriticalSectionGuard calls(callLock_);
        manager.swap(manager_);
        machineList.swap(machineList_);
        shutdownEvent_ = &done;
        proc.swap(procConn_);
        ctrl.swap(ctrlConn_);
    }
    if (!proc && !ctrl) {
        // Initialisation never made a connection: nothing else can destroy the object.
        Destroy();
        return 0;
    }
    proc.reset();
    ctrl.reset();
    done.Wait();
    done.Close();
    machineList.reset();
    manager.reset();
    return 0;
}

void VeltoBrowser::AddConnRef() noexcept { ++connRefs_; }

void VeltoBrowser::ReleaseConnRef() noexcept
{
    if (--connRefs_ != 0)
        return;
    // Released only after the object is gone, so that Release returns when nothing is left.
    qv::vks::osdep::Event* done = shutdownEvent_.load();
    Destroy();
    if (done) {
        // The waiting Release is not woken: the report is all that is left to tell why it hangs.
        try {
            done->Set();
        } catch (const std::exception& e) {
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        } catch (...) {
            qv::vks::osdep::ReleaseAssert("unknown exception while waking the last Release", QV_SOURCE, __LINE__);
        }
    }
}

HRESULT VeltoBrowser::GetBrowsePath(BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    qv::vks::osdep::CriticalSectionGuard calls(callLock_);
    *out = SysAllocStringLen(currentPath_.c_str(), currentPath_.length());
    return S_OK;
}

HRESULT VeltoBrowser::NotImplemented(void* /*reserved*/) { return E_NOTIMPL; }

HRESULT VeltoBrowser::GetNext(std::uint32_t fieldMask, BrowseRecord* out) { return CopyNext(fieldMask, out, false); }

HRESULT VeltoBrowser::GetNextAll(std::uint32_t fieldMask, BrowseRecord* out) { return CopyNext(fieldMask, out, true); }

HRESULT VeltoBrowser::CopyNext(std::uint32_t fieldMask, BrowseRecord* out, bool all)
{
    if (out == nullptr)
        return E_POINTER;
    qv::vks::osdep::CriticalSectionGuard calls(callLock_);
    try {
        qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
        std::size_t i = cursor_;
        if (!all)
            while (i < records_.size() && !Shown(records_[i]->Type))
                ++i;
        if (i >= records_.size()) {
            cursor_ = static_cast<std::uint32_t>(records_.size());
            return E_FAIL;
        }
        CopyBrowseRecord(records_[i].Get(), fieldMask, *out);
        cursor_ = static_cast<std::uint32_t>(i + 1);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT VeltoBrowser::BrowseEx(const wchar_t* path, bool force)
{
    qv::vks::osdep::CriticalSectionGuard calls(callLock_);
    if (force)
        forceBrowse_ = 1;
    return BrowseHeld(path);
}

HRESULT VeltoBrowser::Browse(const wchar_t* path)
{
    qv::vks::osdep::CriticalSectionGuard calls(callLock_);
    return BrowseHeld(path);
}

HRESULT VeltoBrowser::BrowseHeld(const wchar_t* path)
{
    try {
        return DoBrowse(path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return static_cast<HRESULT>(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__));
    }
}

void VeltoBrowser::OnServiceChanged() { OnServerChanged(); }

HRESULT VeltoBrowser::OnServerChanged()
{
    // Set before the callback runs, so a client that browses from inside it already gets a fresh
    // listing. No lock is held during the call.
    forceBrowse_ = 1;
    if (callback_) {
        // The client's callback is called through its slot 3 with nothing but itself.
        IServerCallBack* callback = static_cast<IServerCallBack*>(static_cast<void*>(callback_));
        callback->OnServerChanged();
    }
    return S_OK;
}

HRESULT VeltoBrowser::SetStatus(std::int32_t status)
{
    // During a browse this value is temporary, as DoBrowse stores its own result over it at the
    // end.
    status_ = status;
    return S_OK;
}

void VeltoBrowser::AppendRecord(OwnedBrowseRecord rec)
{
    qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
    records_.push_back(std::move(rec));
}

void VeltoBrowser::ReserveRecords(std::uint32_t count) noexcept
{
    qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
    // For replies of 100 records each, the first asks for 100, the second for 200, and the third
    // needs 300 but asks for 400, twice the capacity.
    const std::size_t needed = records_.size() + count;
    if (needed <= records_.capacity())
        return;
    try {
        // Exactly the first reply's count; later replies of a chunked listing grow it geometrically.
        records_.reserve(records_.empty() ? needed : std::max(needed, 2 * records_.capacity()));
    } catch (const std::bad_alloc&) {
    }
}

void VeltoBrowser::AppendRecords(std::vector<OwnedBrowseRecord>& recs)
{
    qv::vks::osdep::CriticalSectionGuard guard(recordsLock_);
    // Room is made before anything moves, so a failed allocation leaves both lists as they were.
    // Afterwards recs keeps its size but its elements have been moved from.
    const std::size_t needed = records_.size() + recs.size();
    if (needed > records_.capacity())
        records_.reserve(std::max(needed, 2 * records_.capacity()));  // the only step that can fail
    for (OwnedBrowseRecord& rec : recs)
        records_.push_back(std::move(rec));
}

void VeltoBrowser::ClearRecords() noexcept
{
    // The caller holds recordsLock_. The test is on capacity, not on the number of records, so ten
    // records in a list that once grew to 2048 also give the memory back.
    if (records_.capacity() > kKeptRecords)
        std::vector<OwnedBrowseRecord>().swap(records_);  // each record frees its strings and block
    else
        records_.clear();
    cursor_ = 0;
}

}  // namespace skbrow
