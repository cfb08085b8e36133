#include "tests/explorer_ui/WindowProbe.h"

namespace explorer_ui {

namespace {

// Dispatches messages until done() holds or the time is up; with paint false, WM_PAINT is left
// in the queue and a pending paint does not end the wait.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout, bool paint)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG msg;
        while (paint ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
                     : (PeekMessageW(&msg, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
                        PeekMessageW(&msg, nullptr, WM_PAINT + 1, 0xFFFF, PM_REMOVE))) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const DWORD wake = paint ? QS_ALLINPUT : QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER | QS_INPUT;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), wake, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return Pump(done, timeout, true);
}

bool PumpUnpaintedUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return Pump(done, timeout, false);
}

std::wstring ItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[512] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 512;
    TreeView_GetItem(tree, &tv);
    return text;
}

int ItemImage(HWND tree, HTREEITEM item)
{
    TVITEMW tv = {};
    tv.mask = TVIF_IMAGE | TVIF_HANDLE;
    tv.hItem = item;
    TreeView_GetItem(tree, &tv);
    return tv.iImage;
}

std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM item)
{
    std::vector<std::wstring> out;
    for (HTREEITEM c = TreeView_GetChild(tree, item); c != nullptr; c = TreeView_GetNextSibling(tree, c))
        out.push_back(ItemText(tree, c));
    return out;
}

HTREEITEM ChildStarting(HWND tree, HTREEITEM item, const std::wstring& prefix)
{
    for (HTREEITEM c = TreeView_GetChild(tree, item); c != nullptr; c = TreeView_GetNextSibling(tree, c))
        if (ItemText(tree, c).compare(0, prefix.size(), prefix) == 0)
            return c;
    return nullptr;
}

int CountItems(HWND tree) { return static_cast<int>(TreeView_GetCount(tree)); }

std::wstring CellText(HWND list, int row, int column)
{
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

std::wstring StatusText(HWND status, int part)
{
    wchar_t text[512] = {};
    const LRESULT n = SendMessageW(status, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
    if (LOWORD(n) < 512)
        SendMessageW(status, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring RemoteItemText(HWND tree, HTREEITEM item, int* image)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr)
        return std::wstring();
    constexpr int kChars = 512;
    auto* remote = static_cast<unsigned char*>(
        VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    std::wstring out;
    if (remote != nullptr) {
        TVITEMW tv = {};
        tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
        tv.cchTextMax = kChars;
        wchar_t text[kChars] = {};
        if (WriteProcessMemory(process, remote, &tv, sizeof tv, nullptr) &&
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &tv, sizeof tv, nullptr) &&
            ReadProcessMemory(process, remote + sizeof(TVITEMW), text, sizeof text - sizeof(wchar_t), nullptr)) {
            out = text;
            if (image != nullptr)
                *image = tv.iImage;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return out;
}

void TypeAndEnter(HWND edit, const std::wstring& text)
{
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text)
        SendMessageW(edit, WM_CHAR, c, 1);
    // Enter through the loop's dialog navigation, as a key press reaches it.
    MSG enter = {edit, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    if (!IsDialogMessageW(GetAncestor(edit, GA_ROOT), &enter))
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
}

}  // namespace explorer_ui
