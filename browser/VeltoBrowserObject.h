// class VeltoBrowser: the object behind the client header browser/VeltoBrowser.h, which declares
// the interfaces it implements (IVeltoBrowser to IVeltoBrowserEx3, IServerCallBack); what a client
// receives from NewVeltoBrowser. The client header has the class's name, so the class's own files
// are VeltoBrowserObject.h and .cpp, and VeltoBrowserBrowse.cpp for what a browse does with its path.
//
// Threads: every interface method runs on a client thread; a browse blocks its thread. The
// connections' reports (AppendRecords, OnServiceChanged) come on protocol library threads, and so
// may the destructor, run by whichever thread drops the last connection. The browse state
// (currentPath_, the resolution fields machine_, process_, service_, itemPath_ and the cache, the
// machine list) belongs to the thread that holds callLock_: a connection hands its resolution
// back as the value of the request.
// Locks, in the order they may be taken:
//   1. callLock_ serialises the client's calls (Browse, BrowseEx, GetNext, GetNextAll,
//      GetBrowsePath), so that a browser shared by threads is used by one at a time. It is held
//      for a whole browse, while calling into the connections and the machine list; no callback
//      takes it.
//   2. recordsLock_ guards records_ and cursor_; it is never held with a connection's lock, and
//      never while calling into a connection or the machine list.
// Ownership: the client owns the COM references (refCount_); the two connections each hold one
// connection reference (connRefs_); the object is destroyed when the last connection goes. The
// last Release first aborts both connections without callLock_ (their sockets close, a browse
// under way ends with E_ABORT), then takes callLock_, so that no call is left running, and only
// then drops the connections. It takes the manager and the machine list out and lets them go on
// its own thread once the object is gone, so that neither is ever torn down on a protocol
// library thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "browser/ClassifyBrowse.h"
#include "browser/IBrowserConnOwner.h"
#include "browser/OwnedBrowseRecord.h"
#include "browser/VeltoBrowser.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/machineDiscovery/IMachineList.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/CriticalSection.h"

namespace qv {
namespace vks {
namespace osdep {
class Event;
}
}  // namespace vks
}  // namespace qv

namespace skbrow {

class BrowserConn;

class VeltoBrowser final : public IVeltoBrowserEx3, public IServerCallBack, public IBrowserConnOwner {
public:
    explicit VeltoBrowser(IUnknown* owner);
    // Keeps the callback, reads the time-outs (once per process) and creates both connections.
    bool Initialise(IUnknown* callback);

    // IUnknown (shared by both bases).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // The last Release closes both connections, which ends a browse under way on another thread
    // with E_ABORT, and returns once that browse has returned and the object is gone.
    ULONG STDMETHODCALLTYPE Release() override;

    // IVeltoBrowser and its extensions.
    HRESULT STDMETHODCALLTYPE Browse(const wchar_t* path) override;
    HRESULT STDMETHODCALLTYPE GetBrowsePath(BSTR* out) override;
    HRESULT STDMETHODCALLTYPE GetNext(std::uint32_t fieldMask, BrowseRecord* out) override;
    HRESULT STDMETHODCALLTYPE NotImplemented(void* reserved) override;
    HRESULT STDMETHODCALLTYPE GetNextAll(std::uint32_t fieldMask, BrowseRecord* out) override;
    HRESULT STDMETHODCALLTYPE BrowseEx(const wchar_t* path, bool force) override;

    // Slot 9 of the primary table, right after the browser's operations: destroys and frees the
    // object, as a deleting destructor does. A virtual destructor would take two slots here
    // (complete, then deleting), so the destructor is not virtual and this stands in its place;
    // declared before the IServerCallBack overrides, which would otherwise take slot 9. Called by
    // the object itself when its last connection reference goes (or, with no connection, its
    // last COM reference).
    virtual void STDMETHODCALLTYPE Destroy() noexcept;

    // IServerCallBack: a service announced a change (protocol library thread); the outcome of a
    // request (browsing thread).
    HRESULT STDMETHODCALLTYPE OnServerChanged() override;
    HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t status) override;

    // IBrowserConnOwner, for the connections (and for tests, which fill the list directly).
    void AddConnRef() noexcept override;
    void ReleaseConnRef() noexcept override;
    // Append under recordsLock_, taken once per call; the list takes over the records' strings
    // and blocks.
    void AppendRecords(std::vector<OwnedBrowseRecord>& recs) override;
    void AppendRecord(OwnedBrowseRecord rec);
    void OnServiceChanged() override;
    // Room for `count` more records, so that a reply's records do not regrow the list one
    // doubling at a time; a failed reservation is left to the appends.
    void ReserveRecords(std::uint32_t count) noexcept override;

    std::uint32_t ClassAdsTimeoutMs() const noexcept { return classAdsTimeoutMs_; }

private:
    // Not virtual (see Destroy); the class is final, so every delete names it exactly.
    ~VeltoBrowser();

    // callLock_ held: the browse with the exceptions turned into its result.
    HRESULT BrowseHeld(const wchar_t* path);
    // callLock_ held.
    HRESULT DoBrowse(const wchar_t* path);
    // One function per kind of listing; each answers the browse's HRESULT.
    std::int32_t BrowseMachines();
    std::int32_t BrowseServices(const qv::vks::StringBase<>& machine);
    std::int32_t BrowseProcessManager(const qv::vks::StringBase<>& path, const qv::vks::StringBase<>& machine,
                                      const qv::vks::StringBase<>& process);
    std::int32_t BrowseItemBrowser(const qv::vks::StringBase<>& path, const BrowseTarget& target);
    std::int32_t BrowseProcess(const qv::vks::StringBase<>& path, const BrowseTarget& target);
    // Resolves the process of a path (or takes the cached resolution); answers its status.
    std::int32_t ResolveProcess(const qv::vks::StringBase<>& path, const qv::vks::StringBase<>& machine,
                                const qv::vks::StringBase<>& process);
    // A list request to the item browser of the resolved process.
    std::int32_t SendToItemBrowser(const qv::vks::StringBase<>& path);
    // Frees every record; a list grown beyond kKeptRecords gives its memory back.
    void ClearRecords() noexcept;
    static constexpr std::size_t kKeptRecords = 1024;
    // Under recordsLock_: the Type of the last record named path, or -1.
    int FindRecordType(const qv::vks::StringBase<>& path);
    HRESULT CopyNext(std::uint32_t fieldMask, BrowseRecord* out, bool all);

    std::atomic<std::uint32_t> refCount_;
    std::atomic<std::uint32_t> connRefs_;
    IUnknown* callback_;
    // Set by Initialise; dropped by the last Release under callLock_, so that a call under way
    // keeps them.
    qv::vks::RefPtr<BrowserConn> procConn_;
    qv::vks::RefPtr<BrowserConn> ctrlConn_;
    qv::vks::osdep::CriticalSection callLock_;
    // Set by the last Release before it aborts the connections: a browse that starts later
    // answers E_ABORT at once.
    std::atomic<bool> released_;
    qv::vks::osdep::CriticalSection recordsLock_;
    std::vector<OwnedBrowseRecord> records_;
    std::uint32_t cursor_;
    qv::vks::StringBase<> currentPath_;
    // The last browse of currentPath_ succeeded and may answer a repeat of it (never the root or a
    // null path). Used on the browsing thread only.
    bool currentPathListed_;
    qv::vks::StringBase<> machine_;
    qv::vks::StringBase<> cachedMachine_;
    qv::vks::StringBase<> cachedProcess_;
    qv::vks::StringBase<> process_;
    qv::vks::StringBase<> service_;
    qv::vks::StringBase<> itemPath_;
    std::atomic<std::int32_t> status_;  // the running browse's, or as SetStatus left it
    IUnknown* owner_;
    std::atomic<qv::vks::osdep::Event*> shutdownEvent_;
    qv::vks::RefPtr<qv::veltoXT::compat::ClientSocketManager> manager_;
    // Made by the first root listing that succeeds; used on the browsing thread only.
    qv::vks::RefPtr<qv::veltoXT::machineDiscovery::IMachineList> machineList_;
    std::uint32_t classAdsTimeoutMs_;
    std::atomic<std::uint8_t> forceBrowse_;
};

}  // namespace skbrow
