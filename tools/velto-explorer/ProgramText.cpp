#include "tools/velto-explorer/ProgramText.h"

#include <windows.h>

#include "qv/vks/osdep/ScopedHandle.h"

namespace explorer {
namespace {

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool WriteAll(HANDLE h, const std::string& text)
{
    DWORD written = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

void ShowProgramText(ProgramStream stream, const std::string& text, const wchar_t* title)
{
    const DWORD which = stream == ProgramStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    if (Usable(GetStdHandle(which)) && WriteAll(GetStdHandle(which), text))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const qv::vks::osdep::ScopedHandle console(CreateFileW(
            L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        const bool shown = console.IsValid() && WriteAll(console.Get(), text);
        FreeConsole();
        if (shown)
            return;
    }
    const std::wstring wide(text.begin(), text.end());
    MessageBoxW(nullptr, wide.c_str(), title,
                MB_OK | (stream == ProgramStream::Output ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace explorer
