// The dialog of the registered machines: list, add and remove through skbrow.dll's ZRP_ exports,
// with their refusals in words.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace explorer {

// Modal over owner.
void ShowMachinesDialog(HINSTANCE instance, HWND owner);

// What the dialog does, without the dialog: each answers the text it shows (empty: done).
std::vector<std::wstring> RegisteredMachines();
std::wstring RegisterMachine(const std::wstring& name);
std::wstring UnregisterMachine(const std::wstring& name);

}  // namespace explorer
