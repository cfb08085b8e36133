/*
 * Runs the explorer's main window: a tree of nodes, a virtual list of the chosen node's rows, and
 * the address, filter and status controls. User actions submit browses to a worker and record each
 * ticket in pending_; the answer comes back as a posted message and OnResult applies it to the
 * model, then to the tree, then to the list. The model, the view and the controls are touched on
 * the window's thread, while the worker's callbacks just post to target_. The list stores no text,
 * so a change of rows or filter must be followed by a new count or a repaint.
 */
#include "tools/velto-explorer/window/ExplorerWindow.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/velto-explorer/model/ChildPath.h"
#include "tools/velto-explorer/model/ExportRows.h"
#include "tools/velto-explorer/model/HresultText.h"
#include "tools/velto-explorer/window/ExplorerIds.h"
#include "tools/velto-explorer/window/MachinesDialog.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace explorer {
namespace {

const wchar_t kClassName[] = L"VeltoExplorerWindow";
constexpr UINT_PTR kTimerProgress = 1;
constexpr UINT_PTR kTimerMark = 2;
constexpr DWORD kMarkMs = 3000;
// The values are positions in the image list, so they must match the order in which ApplyDpi adds
// the icons.
enum Image { kImageNode = 0, kImageError = 1, kImageBusy = 2 };

UINT WindowDpi(HWND hwnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The function is looked up at run time because older Windows versions do not export it;
    // linking to it directly would keep the program from starting there. Without it, or when it
    // returns 0, the window counts as 96 dpi.
    static const auto get = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get ? get(hwnd) : 0;
    return dpi != 0 ? dpi : 96;
}

std::wstring TextOf(HWND control)
{
    const int n = GetWindowTextLengthW(control);
    // One character more than the text, because GetWindowTextW writes a terminator and counts it
    // in the size it is given; the resize below drops it again.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(control, &s[0], n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::wstring Milliseconds(double ms)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f ms", ms);
    return text;
}

bool CopyToClipboard(HWND owner, const std::wstring& text)
{
    if (!OpenClipboard(owner))
        return false;
    // Emptying also makes the owner window the clipboard's owner, which SetClipboardData relies
    // on.
    EmptyClipboard();
    // The size includes the terminator, which CF_UNICODETEXT requires: "ab" takes 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (block != nullptr) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(block);
            done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        if (!done)
            GlobalFree(block);  // the clipboard owns it only when the set succeeded
    }
    CloseClipboard();
    return done;
}

}  // namespace

ExplorerWindow::ExplorerWindow(HINSTANCE instance)
    : instance_(instance)
{
}

std::unique_ptr<ExplorerWindow> ExplorerWindow::Create(HINSTANCE instance, const std::wstring& initialPath, int show)
{
    // The class is registered once per process. A failed registration leaves the value 0, so a
    // later call tries again.
    static ATOM registered = 0;
    if (registered == 0) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconApp));
        wc.hIconSm = wc.hIcon;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        registered = RegisterClassExW(&wc);
        if (registered == 0)
            return nullptr;
    }
    // The object exists before its window because its address travels through CreateWindowExW to
    // Proc. WM_CREATE is handled inside that call, so the controls are there when it returns.
    std::unique_ptr<ExplorerWindow> window(new ExplorerWindow(instance));
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Velto Explorer", WS_OVERLAPPEDWINDOW, 40, 40, 1180,
                                680, nullptr, nullptr, instance, window.get());
    if (hwnd == nullptr)
        return nullptr;
    // Set before the worker exists, so that its first callback already finds a window to post to.
    window->target_ = hwnd;
    ExplorerWindow* self = window.get();
    window->worker_ = std::make_unique<BrowseWorker>(
        [self](std::unique_ptr<BrowseResult> result) {
            // target_ is read once into a local, since the window's thread may set it to null
            // meanwhile. If it is null or the post fails, the unique_ptr still owns the result and
            // deletes it.
            HWND to = self->target_.load();
            if (to != nullptr && PostMessageW(to, kMsgBrowseResult, 0, reinterpret_cast<LPARAM>(result.get())))
                result.release();  // the window's thread owns it now
        },
        [self] {
            HWND to = self->target_.load();
            if (to != nullptr)
                PostMessageW(to, kMsgNotice, 0, 0);
        });
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    // An empty path stands for the root, written as two backslashes.
    window->initialPath_ = initialPath.empty() ? std::wstring(L"\\\\") : initialPath;
    // The root is browsed whatever the path, so the machines fill the tree beside the path that
    // was asked for.
    window->Browse(kRootNode, false);
    if (window->initialPath_ != L"\\\\")
        window->GoTo(window->initialPath_);
    else
        TreeView_SelectItem(window->tree_, window->ItemOf(kRootNode));
    return window;
}

ExplorerWindow::~ExplorerWindow()
{
    // hwnd_ is null here once WM_NCDESTROY has passed, so a window the user closed is not
    // destroyed twice. Otherwise DestroyWindow runs WM_DESTROY, which clears target_ before the
    // worker is stopped.
    if (hwnd_ != nullptr)
        DestroyWindow(hwnd_);
    if (worker_)
        worker_->Stop();
    // Results posted before the window went are still in the queue of this thread.
    MSG msg;
    // Each such message carries a bare pointer that Handle would have taken over; with no window
    // to deliver it to, it is deleted here. The drain follows Stop so that it comes after the
    // worker's posts.
    while (PeekMessageW(&msg, nullptr, kMsgBrowseResult, kMsgBrowseResult, PM_REMOVE))
        delete reinterpret_cast<BrowseResult*>(msg.lParam);
    if (accelerators_ != nullptr)
        DestroyAcceleratorTable(accelerators_);
    if (images_ != nullptr)
        ImageList_Destroy(images_);
    if (font_ != nullptr)
        DeleteObject(font_);
}

LRESULT CALLBACK ExplorerWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ExplorerWindow* self;
    // The first message that carries the object. hwnd_ is set here because WM_CREATE needs it
    // before CreateWindowExW has returned.
    if (message == WM_NCCREATE) {
        self = static_cast<ExplorerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<ExplorerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE; no object is
    // attached yet, so they get the default handling.
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT r = self->Handle(message, wParam, lParam);
    // The last message of a window: the link is cut both ways after Handle has used hwnd_ for it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return r;
}

LRESULT ExplorerWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        dpi_ = WindowDpi(hwnd_);
        CreateControls();
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_DPICHANGED: {
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        // The high word is the new dpi, and lParam the rectangle Windows suggests for it. Fonts,
        // icons and column widths change first; a changed size then brings WM_SIZE and with it
        // another Layout at the final size.
        ApplyDpi(HIWORD(wParam));
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETFOCUS:
        // The frame itself has no use for the keyboard, so focus goes on to the tree.
        SetFocus(tree_);
        return 0;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kTimerProgress) {
            ShowProgress();
        } else if (wParam == kTimerMark) {
            // Windows timers repeat, so this one is stopped on its first tick. With markedUntil_
            // at 0, RowMarked answers false and the repaint below removes the highlight; the old
            // rows kept for comparison are handed to the worker.
            KillTimer(hwnd_, kTimerMark);
            markedUntil_ = 0;
            for (RetiredListing& listing : model_.ForgetChanges())
                worker_->Retire(std::move(listing.rows), std::move(listing.text));
            InvalidateRect(list_, nullptr, FALSE);
        }
        return 0;
    case kMsgBrowseResult:
        // Takes back the ownership that the worker's callback gave up when its post succeeded.
        OnResult(std::unique_ptr<BrowseResult>(reinterpret_cast<BrowseResult*>(lParam)));
        return 0;
    case kMsgNotice:
        OnNotice();
        return 0;
    case kMsgShowSelected: {
        // The selection is read now, not when the message was posted. If the user moves through
        // several nodes quickly, the first of these messages shows the latest one and the rest
        // find it already shown.
        const NodeId selected = SelectedNode();
        if (selected != kNoNode && selected != shown_)
            ShowRows(selected);
        return 0;
    }
    case WM_CLOSE:
        // The window goes at once; a browse under way ends on the worker's thread and its
        // result is dropped.
        target_ = nullptr;
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        // Repeated here because the destructor can destroy the window without a WM_CLOSE.
        target_ = nullptr;
        KillTimer(hwnd_, kTimerProgress);
        KillTimer(hwnd_, kTimerMark);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void ExplorerWindow::CreateControls()
{
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kCmdExportCsv, L"Export list as &CSV...");
    AppendMenuW(file, MF_STRING, kCmdExportJson, L"Export list as &JSON...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kCmdExit, L"E&xit");
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, kCmdRefresh, L"&Refresh\tF5");
    AppendMenuW(view, MF_STRING, kCmdAbandon, L"&Abandon browse\tEsc");
    AppendMenuW(view, MF_STRING, kCmdCopyPath, L"&Copy path\tCtrl+C");
    AppendMenuW(view, MF_STRING, kCmdFocusAddress, L"Go to &address\tCtrl+L");
    AppendMenuW(view, MF_STRING, kCmdFocusFilter, L"&Filter\tCtrl+F");
    HMENU tools = CreatePopupMenu();
    AppendMenuW(tools, MF_STRING, kCmdMachines, L"&Registered machines...");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, kCmdAbout, L"&About");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), L"&Tools");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
    // Once attached, the bar and its popups are destroyed with the window, so no handle is kept
    // for them.
    SetMenu(hwnd_, bar);

    // Esc is not in this table: it reaches OnCommand as IDCANCEL, as Enter does as IDOK.
    ACCEL keys[] = {
        {FVIRTKEY, VK_F5, kCmdRefresh},
        {FVIRTKEY | FCONTROL, 'C', kCmdCopyPath},
        {FVIRTKEY | FCONTROL, 'L', kCmdFocusAddress},
        {FVIRTKEY | FCONTROL, 'F', kCmdFocusFilter},
        {FVIRTKEY | FCONTROL, 'M', kCmdMachines},
    };
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(sizeof keys / sizeof keys[0]));

    // The size of 10 by 10 is a placeholder until Layout runs. For a child window the menu
    // argument carries the control's identifier.
    auto child = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
        return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    };
    addressLabel_ = child(0, L"STATIC", L"&Path:", SS_CENTERIMAGE, kIdAddressLabel);
    address_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"\\\\", WS_TABSTOP | ES_AUTOHSCROLL, kIdAddress);
    filterLabel_ = child(0, L"STATIC", L"F&ilter:", SS_CENTERIMAGE, kIdFilterLabel);
    filter_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdFilter);
    tree_ = child(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                  WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, kIdTree);
    // Clipping its header, the list draws its rows without drawing the header again.
    list_ =
        child(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
              WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL, kIdList);
    status_ = child(0, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, kIdStatus);
    SendMessageW(address_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"\\\\machine\\process\\item"));
    SendMessageW(filter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"text in any column"));
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // Columns are inserted in the order of Column, so a subitem number is the enum's value and
    // OnNotify can cast it back. Dragging a header changes the order on screen, not these numbers.
    for (int c = 0; c < static_cast<int>(Column::Count); ++c) {
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<wchar_t*>(ColumnTitle(static_cast<Column>(c)));
        col.cx = 100;
        col.iSubItem = c;
        ListView_InsertColumn(list_, c, &col);
    }
    // Needs all the controls, since it gives them fonts, images and column widths and ends in
    // Layout. The root item follows, when the image list is in place.
    ApplyDpi(dpi_);
    InsertItem(TVI_ROOT, kRootNode);
}

// Rebuilds all that depends on the dpi: font, icons, column widths and positions. It serves both
// the first set-up and a later change, so the old font and image list may be null.
void ExplorerWindow::ApplyDpi(UINT dpi)
{
    dpi_ = dpi;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // Nine points in pixels: 9 * 96 / 72 = 12 at 96 dpi and 18 at 144. The negative sign asks for
    // character height rather than cell height.
    metrics.lfMessageFont.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    for (HWND c : {addressLabel_, address_, filterLabel_, filter_, tree_, list_, status_})
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Controls do not own or copy the font they are given, so the old one goes only after they
    // have all been switched to the new one.
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;

    const int icon = MulDiv(16, static_cast<int>(dpi), 96);
    HIMAGELIST images = ImageList_Create(icon, icon, ILC_COLOR32 | ILC_MASK, 3, 0);
    // The order gives the indices of Image: 0 for the program's icon, 1 for the error, 2 for busy.
    for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_INFORMATION}) {
        HICON h = static_cast<HICON>(id == IDI_APPLICATION
                                         ? LoadImageW(instance_, MAKEINTRESOURCEW(kIconApp), IMAGE_ICON, icon, icon, 0)
                                         : LoadImageW(nullptr, id, IMAGE_ICON, icon, icon, LR_SHARED));
        ImageList_AddIcon(images, h);
        // The image list holds its own copy. The program's icon was loaded unshared and must be
        // destroyed; the system's were loaded with LR_SHARED and must not be.
        if (id == IDI_APPLICATION && h != nullptr)
            DestroyIcon(h);
    }
    TreeView_SetImageList(tree_, images, TVSIL_NORMAL);
    // A tree view does not destroy its normal image list, neither when it is replaced nor when the
    // control goes.
    if (images_ != nullptr)
        ImageList_Destroy(images_);
    images_ = images;
    // Widths at 96 dpi, one for each Column in enum order; a new column needs an entry here, or
    // the loop reads past the end.
    static const int widths[] = {250, 45, 70, 85, 150, 170, 100, 110};
    for (int c = 0; c < static_cast<int>(Column::Count); ++c)
        ListView_SetColumnWidth(list_, c, MulDiv(widths[c], static_cast<int>(dpi), 96));
    Layout();
}

void ExplorerWindow::Layout()
{
    // A size message can arrive before the controls are created; CreateControls lays them out
    // itself at its end.
    if (tree_ == nullptr)
        return;
    RECT client;
    GetClientRect(hwnd_, &client);
    // A status bar places itself along the bottom when it gets WM_SIZE, whatever the arguments, so
    // its height is measured after that.
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT sr;
    GetWindowRect(status_, &sr);
    const int statusH = sr.bottom - sr.top;
    const int w = client.right, h = client.bottom;
    const int s = static_cast<int>(dpi_);
    const int pad = MulDiv(4, s, 96), rowH = MulDiv(24, s, 96), label = MulDiv(46, s, 96);
    const int filterW = MulDiv(220, s, 96);
    // What is left after two labels, the filter and four gaps. At 96 dpi and a client width of
    // 1180 that is 1180 - 16 - 92 - 220 = 852, so the box spans 50 to 902 and the filter's label
    // starts at 910.
    const int addressW = w - 4 * pad - 2 * label - filterW;
    MoveWindow(addressLabel_, pad, pad, label, rowH, TRUE);
    MoveWindow(address_, pad + label, pad, addressW > 50 ? addressW : 50, rowH, TRUE);
    MoveWindow(filterLabel_, w - pad - filterW - label, pad, label, rowH, TRUE);
    MoveWindow(filter_, w - pad - filterW, pad, filterW, rowH, TRUE);
    const int top = 2 * pad + rowH, bodyH = h - top - statusH - pad;
    const int treeW = w * 3 / 10;
    MoveWindow(tree_, pad, top, treeW, bodyH > 0 ? bodyH : 0, TRUE);
    MoveWindow(list_, 2 * pad + treeW, top, w - 3 * pad - treeW, bodyH > 0 ? bodyH : 0, TRUE);
    // Right edges of the three parts, not widths; -1 runs to the end of the bar. At 1180 they are
    // 590, 885 and the border.
    const int parts[] = {w / 2, w * 3 / 4, -1};
    SendMessageW(status_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
}

// Gives kNoNode for a null item and also for the "No machines" line, whose lParam is kNoNode, so
// callers can treat both as no node.
NodeId ExplorerWindow::NodeOf(HTREEITEM item) const
{
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    if (item == nullptr || !TreeView_GetItem(tree_, &tv))
        return kNoNode;
    return static_cast<NodeId>(tv.lParam);
}

HTREEITEM ExplorerWindow::ItemOf(NodeId node) const
{
    auto it = items_.find(node);
    return it == items_.end() ? nullptr : it->second;
}

NodeId ExplorerWindow::SelectedNode() const { return NodeOf(TreeView_GetSelection(tree_)); }

// Adds the item as the parent's last child and records it in items_. That comes before UpdateItem,
// which finds the item through the same map.
HTREEITEM ExplorerWindow::InsertItem(HTREEITEM parent, NodeId node)
{
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<wchar_t*>(model_.Node(node).label.c_str());
    ins.item.lParam = static_cast<LPARAM>(node);
    // Claims children before they are known, so the item gets an expand button; pressing it is
    // what starts the browse.
    ins.item.cChildren = 1;
    HTREEITEM item = TreeView_InsertItem(tree_, &ins);
    items_[node] = item;
    UpdateItem(node);
    return item;
}

// Brings the item's text, icon and expand button in line with the node's state. A node without an
// item is skipped, so callers need not check.
void ExplorerWindow::UpdateItem(NodeId id)
{
    HTREEITEM item = ItemOf(id);
    if (item == nullptr)
        return;
    const TreeNode& node = model_.Node(id);
    std::wstring text = node.label;
    int image = kImageNode;
    int children = 1;
    switch (node.state) {
    case NodeState::Failed:
        text += L"  [" + HresultText(node.hr) + L"]";
        image = kImageError;
        break;
    case NodeState::Loading:
        text += L"  (browsing...)";
        image = kImageBusy;
        break;
    case NodeState::Loaded:
        // Now the answer is known: a loaded node without children loses its button. In the other
        // states the button stays, so that it can be opened to browse.
        children = node.children.empty() ? 0 : 1;
        break;
    default:
        break;
    }
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = const_cast<wchar_t*>(text.c_str());
    tv.iImage = tv.iSelectedImage = image;
    tv.cChildren = children;
    TreeView_SetItem(tree_, &tv);
}

void ExplorerWindow::Browse(NodeId node, bool force)
{
    // One browse per node at a time: a second request is dropped even if it is forced, and the
    // answer under way serves both.
    for (const auto& p : pending_)
        if (p.second.purpose == Purpose::Node && p.second.node == node)
            return;  // already on its way
    const std::uint64_t ticket = worker_->Submit(model_.Load(node, force));
    pending_[ticket] = Pending{Purpose::Node, node, model_.Node(node).path};
    // Zero means idle. Later browses of the same run keep the first start time, so the elapsed
    // time covers the whole wait.
    if (busySince_ == 0) {
        busySince_ = GetTickCount();
        SetTimer(hwnd_, kTimerProgress, 250, nullptr);
    }
    UpdateItem(node);
    ShowProgress();
}

// Goes to a path typed, double-clicked or given at the start. A node with an item is selected and
// refreshed; for other paths the answer decides in OnResult.
void ExplorerWindow::GoTo(const std::wstring& path)
{
    const NodeId existing = model_.Find(path);
    if (existing != kNoNode && ItemOf(existing) != nullptr) {
        // Selecting sends TVN_SELCHANGED at once. For an unloaded node that handler starts a
        // browse itself, and the forced one after it finds it pending and returns.
        TreeView_SelectItem(tree_, ItemOf(existing));
        Browse(existing, true);
        return;
    }
    // A path the tree does not hold: browsed first, a node only if it answers.
    BrowseRequest request;
    request.path = path;
    request.force = true;
    const std::uint64_t ticket = worker_->Submit(request);
    pending_[ticket] = Pending{Purpose::Address, kNoNode, path};
    if (busySince_ == 0) {
        busySince_ = GetTickCount();
        SetTimer(hwnd_, kTimerProgress, 250, nullptr);
    }
    ShowProgress();
}

void ExplorerWindow::Retry(NodeId node)
{
    if (node != kNoNode)
        Browse(node, true);
}

void ExplorerWindow::Abandon()
{
    // The worker is told to give up each ticket, but an answer may still arrive. With pending_
    // emptied below, OnResult no longer knows its ticket and discards it.
    for (const auto& p : pending_) {
        worker_->Abandon(p.first);
        if (p.second.purpose == Purpose::Node) {
            // Back to unloaded, so expanding or selecting it browses again.
            model_.Unload(p.second.node);
            UpdateItem(p.second.node);
        }
    }
    // Read before the map is cleared, so that Esc with nothing under way leaves the status bar
    // alone.
    const bool any = !pending_.empty();
    pending_.clear();
    busySince_ = 0;
    KillTimer(hwnd_, kTimerProgress);
    if (any)
        ShowStatus(L"Browse abandoned", L"", L"");
}

// Applies one answer on the window's thread. The order matters: the visible rows are noted before
// the model replaces them, the tree gets its new items before a node is expanded or selected, and
// the list comes after the model and tree agree.
void ExplorerWindow::OnResult(std::unique_ptr<BrowseResult> result)
{
    auto it = pending_.find(result->ticket);
    if (it == pending_.end()) {
        worker_->Retire(std::move(result->rows), std::move(result->text));  // abandoned
        return;
    }
    // A copy, because the entry is erased next while its purpose and path are still needed.
    const Pending pending = it->second;
    pending_.erase(it);
    if (pending_.empty()) {
        busySince_ = 0;
        KillTimer(hwnd_, kTimerProgress);
    }
    // What the list shows now, so that a refresh of it draws again only the rows it changes.
    const ScreenRows screen = VisibleRows();
    NodeId node = pending.node;
    if (pending.purpose == Purpose::Address) {
        // A negative HRESULT is a failure; success codes other than 0 go on as answers.
        if (result->hr < 0) {
            // The path's answer in words; the tree and the list stay as they were.
            ShowStatus(pending.path + L": " + HresultText(result->hr), L"", Milliseconds(result->milliseconds));
            ReportFirstListing(pending.path);
            return;
        }
        // Looked up again, because a listing that arrived meanwhile may have added the path. If
        // not, a node is made for it, shown under its parent's item or, when that has none, under
        // the root.
        node = model_.Find(pending.path);
        if (node == kNoNode || ItemOf(node) == nullptr) {
            node = model_.AddLoose(pending.path);
            HTREEITEM parent = ItemOf(model_.Node(node).parent);
            InsertItem(parent != nullptr ? parent : ItemOf(kRootNode), node);
        }
    }
    TreeChange change = model_.Apply(std::move(*result));
    worker_->Retire(std::move(change.replacedRows), std::move(change.replacedText));
    if (change.node == kNoNode)
        return;  // the node went in a refresh of its parent
    // Machines are listed from the service directory, without a connection that could announce
    // a change: a notice speaks of the last listing a service gave.
    if (model_.Node(change.node).path.find(L'\\', 2) != std::wstring::npos)
        lastListed_ = change.node;
    // Child items must be in place before the expand below, which does nothing on an item without
    // children.
    SyncChildren(change.node, change);
    UpdateItem(change.node);
    if (model_.Node(change.node).refreshed) {
        // Its rows are compared as they are drawn.
        markedUntil_ = GetTickCount() + kMarkMs;
        // Setting a timer that is already running starts its time again, so a refresh within the
        // three seconds extends all the marks.
        SetTimer(hwnd_, kTimerMark, kMarkMs, nullptr);
    }
    // The wish to open the node is used up whatever the answer, so a failed browse does not make a
    // later refresh open it.
    const bool wanted = expandWanted_.erase(change.node) != 0;
    if (model_.Node(change.node).state == NodeState::Loaded &&
        (pending.purpose == Purpose::Address || change.node == kRootNode || wanted))
        TreeView_Expand(tree_, ItemOf(change.node), TVE_EXPAND);
    if (pending.purpose == Purpose::Address)
        TreeView_SelectItem(tree_, ItemOf(change.node));
    if (SelectedNode() == change.node || shown_ == change.node) {
        // A refresh of the rows on screen, in listing order: they were the rows it replaced.
        const TreeNode& shown = model_.Node(change.node);
        // The replaced rows describe the screen only if this node was listed, unfiltered and
        // unsorted, and this answer was a refresh. Otherwise ShowRows gets null and repaints the
        // whole list.
        const bool sameScreen = shown_ == change.node && shown.refreshed && screen.valid;
        ShowRows(change.node, sameScreen ? &shown.before : nullptr, &screen);
    }
    // The selected node's figures while it is loaded (a parent opened on the way answers too).
    const NodeId selected = SelectedNode();
    const bool showSelected = selected != kNoNode && model_.Node(selected).state == NodeState::Loaded;
    // With the selected node not loaded, the figures are those of the node that just answered.
    const TreeNode& n = model_.Node(showSelected ? selected : change.node);
    ShowStatus(HresultText(n.hr), std::to_wstring(n.rows.size()) + L" records", Milliseconds(n.milliseconds));
    ReportFirstListing(model_.Node(change.node).path);
}

void ExplorerWindow::ReportFirstListing(const std::wstring& path)
{
    // Compared without regard to case. The flag stays set, so a later answer for another path can
    // complete the report once nothing is pending.
    if (CompareStringOrdinal(path.c_str(), -1, initialPath_.c_str(), -1, TRUE) == CSTR_EQUAL)
        initialShown_ = true;
    // Once the browses the first listing started (the parents it opened) are in too.
    if (!firstListing_ || !initialShown_ || !pending_.empty())
        return;
    // Moved out and cleared before the call, so the report runs once even if it leads back here. A
    // moved-from function is not guaranteed to be empty, hence the explicit null.
    std::function<void()> report = std::move(firstListing_);
    firstListing_ = nullptr;
    // Paints everything now, so the report comes after the rows are drawn and not just queued for
    // drawing.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    report();
}

// Makes the tree's items match the children the model now has: removed nodes first, then added
// ones, then the root's explanatory line, which is present only while the root has no children.
void ExplorerWindow::SyncChildren(NodeId id, const TreeChange& change)
{
    HTREEITEM parent = ItemOf(id);
    for (NodeId gone : change.removed) {
        if (HTREEITEM item = ItemOf(gone))
            TreeView_DeleteItem(tree_, item);
    }
    // Items below a removed one went with it.
    for (auto it = items_.begin(); it != items_.end();)
        it = model_.Node(it->first).alive ? std::next(it) : items_.erase(it);
    // New items go last under the parent, in the order of the change.
    for (NodeId added : change.added)
        InsertItem(parent, added);
    const TreeNode& node = model_.Node(id);
    if (id == kRootNode && node.children.empty()) {
        // Nothing to browse: say why in the tree.
        const bool noMap = GetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr, 0) == 0;
        const std::wstring why = noMap ? L"No machines: no network map (VELTO_NETWORK_MAP is not set)"
                                       : L"No machines: the network map names none that answer";
        // A refresh that again finds nothing keeps the line that is there instead of adding a
        // second.
        for (HTREEITEM c = TreeView_GetChild(tree_, parent); c != nullptr; c = TreeView_GetNextSibling(tree_, c))
            if (NodeOf(c) == kNoNode)
                return;
        TVINSERTSTRUCTW ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.pszText = const_cast<wchar_t*>(why.c_str());
        // Marks the line as no node, which keeps the selection and expand handlers from looking it
        // up in the model.
        ins.item.lParam = static_cast<LPARAM>(kNoNode);
        ins.item.iImage = ins.item.iSelectedImage = kImageError;
        TreeView_InsertItem(tree_, &ins);
    } else if (id == kRootNode) {
        // The next sibling is fetched first, since a deleted item can no longer be asked for it.
        for (HTREEITEM c = TreeView_GetChild(tree_, parent); c != nullptr;) {
            HTREEITEM next = TreeView_GetNextSibling(tree_, c);
            if (NodeOf(c) == kNoNode)
                TreeView_DeleteItem(tree_, c);
            c = next;
        }
    }
}

// Notes which rows are on screen and which of them are highlighted, for ShowRows to compare with.
// A filtered or sorted view stays invalid, because its positions do not match those of the rows a
// refresh replaces.
ExplorerWindow::ScreenRows ExplorerWindow::VisibleRows() const
{
    ScreenRows screen;
    if (shown_ == kNoNode || !view_.Direct())
        return screen;
    screen.valid = true;
    screen.top = ListView_GetTopIndex(list_);
    // The page count covers whole rows, so one is added for a row cut off at the bottom: top 10
    // with 20 to a page gives rows 10 to 30. The view's count caps it.
    const int end = std::min(screen.top + ListView_GetCountPerPage(list_) + 1, static_cast<int>(view_.Count()));
    for (int i = screen.top; i < end; ++i)
        screen.marked.push_back(RowMarked(i));
    return screen;
}

// Points the view at a node's rows with the filter now typed, then redraws as little as it can.
// The partial way needs the same count and scroll position as before; in other cases the list is
// repainted through SetListCount.
void ExplorerWindow::ShowRows(NodeId node, const std::vector<RecordRow>* onScreen, const ScreenRows* screen)
{
    shown_ = node;
    view_.Reset(node == kNoNode ? nullptr : &model_.Node(node).rows, TextOf(filter_));
    const int count = static_cast<int>(view_.Count());
    if (onScreen != nullptr && screen != nullptr && view_.Direct() && ListView_GetItemCount(list_) == count &&
        ListView_GetTopIndex(list_) == screen->top) {
        // Only the visible rows whose record or mark differ are drawn again; the others show what
        // they hold.
        const int end = std::min(screen->top + ListView_GetCountPerPage(list_) + 1, count);
        for (int i = screen->top; i < end; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const std::size_t seen = k - static_cast<std::size_t>(screen->top);
            // A row is drawn again if there is nothing to compare it with, if its record changed,
            // or if its highlight came or went. The last test catches a row that was marked by the
            // refresh before and is unchanged in this one.
            if (k >= onScreen->size() || seen >= screen->marked.size() || !(*onScreen)[k].SameContent(view_.At(k)) ||
                screen->marked[seen] != RowMarked(i))
                ListView_RedrawItems(list_, i, i);
        }
    } else {
        SetListCount();
    }
    // Writing only a different text leaves the caret and selection in the address box alone when
    // the same node is refreshed.
    if (node != kNoNode && TextOf(address_) != model_.Node(node).path)
        SetWindowTextW(address_, model_.Node(node).path.c_str());
}

void ExplorerWindow::SetListCount()
{
    // The control's own work grows with the count (some milliseconds for 65,535 rows), so a
    // refresh that keeps the count only repaints: each row's text is asked for when it is drawn.
    const int count = static_cast<int>(view_.Count());
    if (ListView_GetItemCount(list_) == count) {
        InvalidateRect(list_, nullptr, FALSE);
        return;
    }
    // A new count may show or hide the scroll bars, which the control would draw at once and again
    // with the frame's paint: it takes the count unseen, and the frame and the rows are drawn once,
    // with the next paint. Hiding validates the header too: it is drawn again when it had to be
    // or grew.
    HWND header = ListView_GetHeader(list_);
    RECT before = {};
    GetClientRect(header, &before);
    const bool headerDue = GetUpdateRect(header, nullptr, FALSE) != FALSE;
    // Sent to DefWindowProcW rather than to the list, so the control's own handling of
    // WM_SETREDRAW is bypassed and just its visible style is switched.
    DefWindowProcW(list_, WM_SETREDRAW, FALSE, 0);
    ListView_SetItemCountEx(list_, count, 0);
    DefWindowProcW(list_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    RECT after = {};
    GetClientRect(header, &after);
    if (headerDue || after.right > before.right || after.bottom > before.bottom)
        InvalidateRect(header, nullptr, TRUE);
}

// Takes a position in the view and asks the model by position in the listing: sorted, view row 0
// may be listing row 7, and Index gives the 7.
bool ExplorerWindow::RowMarked(int i) const
{
    if (shown_ == kNoNode || i < 0 || static_cast<std::size_t>(i) >= view_.Count() || markedUntil_ == 0)
        return false;
    return model_.RowChanged(shown_, view_.Index(static_cast<std::size_t>(i)));
}

// Answers a change announced by a service with a forced browse. OnResult records a listing only if
// its path has a backslash after the first two characters, so \\machine does not count and
// \\machine\process does.
void ExplorerWindow::OnNotice()
{
    // The browser's connections point at the last listing a service gave: that listing is the one
    // the service says has changed.
    if (lastListed_ != kNoNode && model_.Node(lastListed_).alive)
        Browse(lastListed_, true);
}

LRESULT ExplorerWindow::OnNotify(NMHDR* header)
{
    if (header->hwndFrom == tree_) {
        switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            const NodeId node = static_cast<NodeId>(nm->itemNew.lParam);
            // Collapsing needs no data, and neither does a node already loaded. Only a node that
            // is unloaded or failed starts a browse, and a failed one is forced so that it is
            // asked again.
            if (nm->action == TVE_EXPAND && node != kNoNode) {
                const NodeState state = model_.Node(node).state;
                if (state == NodeState::Unloaded || state == NodeState::Failed) {
                    // An item without children yet does not stay open: opened again when they are in.
                    expandWanted_.insert(node);
                    Browse(node, state == NodeState::Failed);
                }
            }
            // FALSE lets the tree go on with the expansion.
            return FALSE;
        }
        case TVN_SELCHANGEDW: {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            const NodeId node = static_cast<NodeId>(nm->itemNew.lParam);
            // The selection is empty or on the "No machines" line; the list keeps what it shows.
            if (node == kNoNode)
                return 0;
            // A node without rows shows at once. One with rows is listed once what is asked at once
            // (a refresh) has gone to the browse thread: a new count costs the control
            // milliseconds at 65,535 rows.
            if (model_.Node(node).rows.empty())
                ShowRows(node);
            else
                PostMessageW(hwnd_, kMsgShowSelected, 0, 0);
            if (model_.Node(node).state == NodeState::Unloaded)
                Browse(node, false);
            else if (model_.Node(node).state != NodeState::Loading) {
                const TreeNode& n = model_.Node(node);
                ShowStatus(HresultText(n.hr), std::to_wstring(n.rows.size()) + L" records",
                           Milliseconds(n.milliseconds));
            }
            return 0;
        }
        case TVN_KEYDOWN: {
            auto* nm = reinterpret_cast<NMTVKEYDOWN*>(header);
            // Enter in the tree browses the node again, as IDOK does when the keypress arrives as
            // a command.
            if (nm->wVKey == VK_RETURN)
                Retry(SelectedNode());
            return 0;
        }
        }
    } else if (header->hwndFrom == list_) {
        switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
            // The list may still hold an old, larger count when the view has already shrunk, so
            // the row is checked against the view before it is read.
            if ((di->item.mask & LVIF_TEXT) && di->item.iItem >= 0 &&
                static_cast<std::size_t>(di->item.iItem) < view_.Count()) {
                const std::wstring text = CellText(view_.At(static_cast<std::size_t>(di->item.iItem)),
                                                   static_cast<Column>(di->item.iSubItem));
                // The text is a temporary, so it is copied into the control's buffer; lstrcpynW
                // cuts it at cchTextMax, terminator included.
                lstrcpynW(di->item.pszText, text.c_str(), di->item.cchTextMax);
            }
            return 0;
        }
        case LVN_COLUMNCLICK: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
            const Column column = static_cast<Column>(nm->iSubItem);
            // A second click on the same column reverses the order; another column starts
            // ascending. Sorting keeps the number of rows, so a repaint is enough.
            view_.SortBy(column, view_.SortColumn() == column ? !view_.Ascending() : true);
            InvalidateRect(list_, nullptr, FALSE);
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            // Drawing comes in stages: this answer to the first asks for a notice per row, and
            // only then can a row's background be set. CDRF_NEWFONT makes the control take the
            // changed colours.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                return CDRF_NOTIFYITEMDRAW;
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && RowMarked(static_cast<int>(cd->nmcd.dwItemSpec))) {
                cd->clrTextBk = RGB(255, 236, 140);
                return CDRF_NEWFONT;
            }
            return CDRF_DODEFAULT;
        }
        case NM_DBLCLK: {
            auto* nm = reinterpret_cast<NMITEMACTIVATE*>(header);
            // A double click outside the rows gives -1. The path is that of the listed node, which
            // can differ from the tree's selection until kMsgShowSelected is handled.
            if (nm->iItem >= 0 && shown_ != kNoNode)
                GoTo(ChildPath(model_.Node(shown_).path, view_.At(static_cast<std::size_t>(nm->iItem))));
            return 0;
        }
        }
    }
    return 0;
}

void ExplorerWindow::OnCommand(int id, int code, HWND from)
{
    // Typing in the filter arrives as a notification from the box, and each change filters anew.
    // The number of rows may change, so the count is set and not just repainted.
    if (from == filter_ && code == EN_CHANGE) {
        view_.SetFilter(TextOf(filter_));
        SetListCount();
        return;
    }
    switch (id) {
    case IDOK:  // Enter
        // Enter means different things by focus: the address box goes to its path, the tree
        // browses its node again, and elsewhere it does nothing.
        if (GetFocus() == address_)
            GoTo(TextOf(address_));
        else if (GetFocus() == tree_)
            Retry(SelectedNode());
        break;
    case IDCANCEL:  // Esc
    case kCmdAbandon:
        Abandon();
        break;
    case kCmdRefresh:
        if (SelectedNode() != kNoNode)
            Browse(SelectedNode(), true);
        break;
    case kCmdCopyPath:
        CopyPath();
        break;
    case kCmdFocusAddress:
        SetFocus(address_);
        // Selects the whole text, so typing replaces it.
        SendMessageW(address_, EM_SETSEL, 0, -1);
        break;
    case kCmdFocusFilter:
        SetFocus(filter_);
        SendMessageW(filter_, EM_SETSEL, 0, -1);
        break;
    case kCmdExportCsv:
        Export(false);
        break;
    case kCmdExportJson:
        Export(true);
        break;
    case kCmdMachines:
        ShowMachinesDialog(instance_, hwnd_);
        break;
    case kCmdAbout: {
        const std::string version = SKBROW_VERSION;
        // Widens the narrow version string one character at a time, which is right for ASCII.
        const std::wstring text = L"Velto Explorer " + std::wstring(version.begin(), version.end()) +
                                  L"\nBrowses a Velto network through skbrow.dll.";
        MessageBoxW(hwnd_, text.c_str(), L"About Velto Explorer", MB_OK | MB_ICONINFORMATION);
    } break;
    case kCmdExit:
        // Posted rather than called, so the window closes by the same way as its close button and
        // after this command has returned.
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    }
}

void ExplorerWindow::CopyPath()
{
    HWND focus = GetFocus();
    // The accelerator takes Ctrl+C before an edit box sees it, so the copy is passed on to the box
    // for its selected text.
    if (focus == address_ || focus == filter_) {
        SendMessageW(focus, WM_COPY, 0, 0);
        return;
    }
    std::wstring path;
    // With the list focused, the path is that of its focused row, and with no such row nothing is
    // copied. With the focus elsewhere the tree's selected node is used.
    if (focus == list_ && shown_ != kNoNode) {
        const int row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
        if (row >= 0 && static_cast<std::size_t>(row) < view_.Count())
            path = ChildPath(model_.Node(shown_).path, view_.At(static_cast<std::size_t>(row)));
    } else if (SelectedNode() != kNoNode) {
        path = model_.Node(SelectedNode()).path;
    }
    if (!path.empty() && CopyToClipboard(hwnd_, path))
        ShowStatus(L"Copied " + path, L"", L"");
}

// Writes the rows as the list shows them, filtered and sorted, with the listed node's path as
// parent. An existing file is replaced.
bool ExplorerWindow::ExportTo(const std::wstring& file, bool json) const
{
    const std::wstring parent = shown_ == kNoNode ? std::wstring(L"\\\\") : model_.Node(shown_).path;
    const std::string bytes = json ? ExportJson(parent, view_) : ExportCsv(parent, view_);
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // A write that reports success but stored fewer bytes counts as a failure too.
    return ok && written == bytes.size();
}

void ExplorerWindow::Export(bool json)
{
    wchar_t file[MAX_PATH] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    // Pairs of label and pattern, each ended by a null, with one more null after the last; the
    // literal's own terminator supplies that one.
    ofn.lpstrFilter = json ? L"JSON (*.json)\0*.json\0" : L"CSV (*.csv)\0*.csv\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = json ? L"json" : L"csv";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // Also false when the user cancels, so the status bar stays as it is.
    if (!GetSaveFileNameW(&ofn))
        return;
    ShowStatus(ExportTo(file, json) ? std::wstring(L"Exported to ") + file : std::wstring(L"Cannot write ") + file, L"",
               L"");
}

void ExplorerWindow::ShowStatus(const std::wstring& words, const std::wstring& count, const std::wstring& time)
{
    // The bar draws once, with the next paint, instead of once per part.
    SendMessageW(status_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(words.c_str()));
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(count.c_str()));
    SendMessageW(status_, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(time.c_str()));
    SendMessageW(status_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(status_, nullptr, FALSE);
}

// Called when a browse starts and by the 250 ms timer; with nothing pending it leaves the last
// message standing.
void ExplorerWindow::ShowProgress()
{
    if (pending_.empty())
        return;
    wchar_t text[64];
    // Unsigned subtraction stays right when the tick count wraps after about 49.7 days: from
    // 0xFFFFFF00 to 0x100 is 512 ms, shown as "0.5 s".
    std::swprintf(text, 64, L"%.1f s (Esc abandons)", static_cast<double>(GetTickCount() - busySince_) / 1000.0);
    // With several browses under way, only the first in pending_ is named.
    ShowStatus(L"Browsing " + pending_.begin()->second.path + L"...", L"", text);
}

}  // namespace explorer
