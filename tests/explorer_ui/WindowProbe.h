// Reading and driving the explorer's controls from the test's thread (the window's own), and
// waiting on its messages: every wait pumps the queue until a condition holds.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace explorer_ui {

// Dispatches messages until done() holds; false when timeout passed first.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));
// As PumpUntil, but nothing is painted: what the windows would draw stays in their update regions.
bool PumpUnpaintedUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

std::wstring ItemText(HWND tree, HTREEITEM item);
int ItemImage(HWND tree, HTREEITEM item);
std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM item);
// The child of item whose text starts with prefix, or null.
HTREEITEM ChildStarting(HWND tree, HTREEITEM item, const std::wstring& prefix);
int CountItems(HWND tree);
std::wstring CellText(HWND list, int row, int column);
std::wstring StatusText(HWND status, int part);
std::wstring WindowText(HWND window);
// The text and image of an item of a tree in another process (through memory placed there).
std::wstring RemoteItemText(HWND tree, HTREEITEM item, int* image = nullptr);
// Types text into an edit control and presses Enter there, through the keyboard messages.
void TypeAndEnter(HWND edit, const std::wstring& text);

}  // namespace explorer_ui
