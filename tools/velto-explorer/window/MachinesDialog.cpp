#include "tools/velto-explorer/window/MachinesDialog.h"

#include "browser/VeltoBrowser.h"
#include "tools/velto-explorer/window/ExplorerIds.h"

namespace explorer {
namespace {

std::wstring Trim(std::wstring s)
{
    const std::size_t b = s.find_first_not_of(L" \t");
    if (b == std::wstring::npos)
        return std::wstring();
    const std::size_t e = s.find_last_not_of(L" \t");
    return s.substr(b, e - b + 1);
}

void Fill(HWND dialog)
{
    HWND list = GetDlgItem(dialog, kIdMachineList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& name : RegisteredMachines())
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

std::wstring SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n != 0 && text != nullptr ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    if (text != nullptr)
        LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    return out;
}

std::wstring TextOf(HWND control)
{
    const int n = GetWindowTextLengthW(control);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(control, &s[0], n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::wstring SelectedName(HWND dialog)
{
    HWND list = GetDlgItem(dialog, kIdMachineList);
    const LRESULT i = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR)
        return Trim(TextOf(GetDlgItem(dialog, kIdMachineName)));
    const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        Fill(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kIdMachineAdd: {
            const std::wstring said = RegisterMachine(Trim(TextOf(GetDlgItem(dialog, kIdMachineName))));
            SetDlgItemTextW(dialog, kIdMachineMessage, said.c_str());
            Fill(dialog);
            return TRUE;
        }
        case kIdMachineRemove: {
            const std::wstring said = UnregisterMachine(SelectedName(dialog));
            SetDlgItemTextW(dialog, kIdMachineMessage, said.c_str());
            Fill(dialog);
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

std::vector<std::wstring> RegisteredMachines()
{
    std::vector<std::wstring> out;
    VeltoStringList list{};
    ZRP_GetBrowserMachines(list);
    for (VeltoStringView* s = list.begin; s != list.end; ++s)
        out.emplace_back(s->begin, static_cast<std::size_t>(s->end - s->begin));
    FreeVeltoStringList(list);
    return out;
}

std::wstring RegisterMachine(const std::wstring& name)
{
    if (name.empty())
        return L"A machine name is needed.";
    // The DLL leaves the thread's last error alone when it refuses the name itself, and sets it
    // when velto.ini could not be written.
    SetLastError(ERROR_SUCCESS);
    if (ZRP_RegisterBrowserMachine(name.c_str()))
        return std::wstring();
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS)
        return name + L" cannot be registered: velto.ini cannot hold that name (no \"=\" or \"\\\", nor \"[\" or "
                      L"\";\" first).";
    return name + L" cannot be registered: velto.ini could not be written (" + SystemText(error) + L").";
}

std::wstring UnregisterMachine(const std::wstring& name)
{
    if (name.empty())
        return L"Select or type a machine to remove.";
    ZRP_UnregisterBrowserMachine(name.c_str());
    if (ZRP_IsRegisteredMachine(name.c_str()))
        return name + L" is still registered: it is in the machine-wide list, which needs an administrator.";
    return std::wstring();
}

void ShowMachinesDialog(HINSTANCE instance, HWND owner)
{
    DialogBoxParamW(instance, MAKEINTRESOURCEW(kDlgMachines), owner, DialogProc, 0);
}

}  // namespace explorer
