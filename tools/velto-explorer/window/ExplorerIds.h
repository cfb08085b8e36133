// Control identifiers and private messages of the explorer's window.
#pragma once

#include <windows.h>

namespace explorer {

enum ControlId : int {
    kIdAddress = 101,
    kIdFilter = 102,
    kIdTree = 103,
    kIdList = 104,
    kIdStatus = 105,
    kIdAddressLabel = 106,
    kIdFilterLabel = 107,
};

enum CommandId : int {
    kCmdRefresh = 201,
    kCmdCopyPath = 202,
    kCmdExportCsv = 203,
    kCmdExportJson = 204,
    kCmdMachines = 205,
    kCmdExit = 206,
    kCmdFocusAddress = 207,
    kCmdFocusFilter = 208,
    kCmdAbandon = 209,
    kCmdAbout = 210,
};

// lParam: a BrowseResult the receiver owns.
constexpr UINT kMsgBrowseResult = WM_APP + 1;
// A service announced a change (posted from a protocol library's thread).
constexpr UINT kMsgNotice = WM_APP + 2;
// Posted by a change of the tree's selection: the list shows the selected node's rows.
constexpr UINT kMsgShowSelected = WM_APP + 3;

// Dialog of the registered machines (velto-explorer.rc).
enum DialogId : int {
    kDlgMachines = 300,
    kIdMachineList = 301,
    kIdMachineName = 302,
    kIdMachineAdd = 303,
    kIdMachineRemove = 304,
    kIdMachineMessage = 305,
};

constexpr int kIconApp = 1;

}  // namespace explorer
