// The explorer's main window: address bar, filter, tree, virtual record list and status bar, a
// thin layer over the model (ExplorerTree, RowView) and the browse thread (BrowseWorker).
// Everything here runs on the window's thread except the two sinks the worker calls, which only
// post kMsgBrowseResult and kMsgNotice to the window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/velto-explorer/model/BrowseWorker.h"
#include "tools/velto-explorer/model/ExplorerTree.h"
#include "tools/velto-explorer/model/RowView.h"

namespace explorer {

class ExplorerWindow {
public:
    // Registers the class once per process and creates the window (shown), which starts
    // browsing initialPath: the root lists the machines; any other path is browsed as if typed.
    static std::unique_ptr<ExplorerWindow> Create(HINSTANCE instance, const std::wstring& initialPath, int show);
    // Destroys the window if it is still there, then stops the browse thread (waiting for a
    // browse under way to end by its time-out, unless LeaveBrowse came first) and releases the
    // browser.
    ~ExplorerWindow();
    ExplorerWindow(const ExplorerWindow&) = delete;
    ExplorerWindow& operator=(const ExplorerWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    HWND Tree() const { return tree_; }
    HWND List() const { return list_; }
    HWND Address() const { return address_; }
    HWND Filter() const { return filter_; }
    HWND Status() const { return status_; }
    // Whether a browse runs or waits.
    bool Busy() const { return !pending_.empty(); }
    // The node the tree item stands for (kNoNode for a placeholder).
    NodeId NodeOf(HTREEITEM item) const;
    HTREEITEM ItemOf(NodeId node) const;
    const ExplorerTree& Model() const { return model_; }
    // Whether list row i is marked as changed by the last refresh.
    bool RowMarked(int i) const;
    // Writes the list as CSV or JSON; answers false when the file cannot be written.
    bool ExportTo(const std::wstring& file, bool json) const;
    // Called once, on the window's thread, when the initial path's answer is shown.
    void OnFirstListing(std::function<void()> report) { firstListing_ = std::move(report); }
    // For a program about to end once the window is gone: stops the browse thread without
    // waiting for a browse under way, which finishes on that thread (or ends with the process)
    // and reaches the window no more. Answers whether one was under way.
    bool LeaveBrowse() { return worker_ && worker_->Leave(); }
    // Accelerators of the message loop (F5, Ctrl+C, Ctrl+L, ...).
    HACCEL Accelerators() const { return accelerators_; }

private:
    enum class Purpose { Node, Address };
    struct Pending {
        Purpose purpose;
        NodeId node;
        std::wstring path;
    };

    ExplorerWindow(HINSTANCE instance);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void Layout();
    void ApplyDpi(UINT dpi);
    LRESULT OnNotify(NMHDR* header);
    void OnCommand(int id, int code, HWND from);
    void OnResult(std::unique_ptr<BrowseResult> result);
    void OnNotice();

    void Browse(NodeId node, bool force);
    void GoTo(const std::wstring& path);
    void Retry(NodeId node);
    void Abandon();
    // The list's visible rows and their marks, while it shows every row in listing order.
    struct ScreenRows {
        bool valid = false;
        int top = 0;
        std::vector<bool> marked;  // from row top on
    };
    ScreenRows VisibleRows() const;
    // Lists node's rows. onScreen: the records the list showed (screen) of the same node, in
    // listing order and still alive; only the visible rows whose record or mark differ from
    // them are drawn again.
    void ShowRows(NodeId node, const std::vector<RecordRow>* onScreen = nullptr, const ScreenRows* screen = nullptr);
    void SetListCount();
    void ReportFirstListing(const std::wstring& path);
    void SyncChildren(NodeId node, const TreeChange& change);
    void UpdateItem(NodeId node);
    HTREEITEM InsertItem(HTREEITEM parent, NodeId node);
    void ShowStatus(const std::wstring& words, const std::wstring& count, const std::wstring& time);
    void ShowProgress();
    void CopyPath();
    void Export(bool json);
    NodeId SelectedNode() const;

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND address_ = nullptr, filter_ = nullptr, tree_ = nullptr, list_ = nullptr, status_ = nullptr;
    HWND addressLabel_ = nullptr, filterLabel_ = nullptr;
    HFONT font_ = nullptr;
    HIMAGELIST images_ = nullptr;
    HACCEL accelerators_ = nullptr;
    UINT dpi_ = 96;

    ExplorerTree model_;
    RowView view_;
    NodeId shown_ = kNoNode;  // the node whose rows the list shows
    std::map<NodeId, HTREEITEM> items_;
    std::map<std::uint64_t, Pending> pending_;  // by ticket
    std::set<NodeId> expandWanted_;             // opened before their children were in
    std::wstring initialPath_;
    std::function<void()> firstListing_;
    bool initialShown_ = false;
    NodeId lastListed_ = kNoNode;  // the node of the last listing a service gave (not the root, not a machine)
    DWORD busySince_ = 0;
    DWORD markedUntil_ = 0;  // changed rows stay marked until then (GetTickCount)

    // The sinks post to this handle; cleared when the window goes, so nothing more is posted.
    std::atomic<HWND> target_{nullptr};
    std::unique_ptr<BrowseWorker> worker_;
};

}  // namespace explorer
