// The explorer's real window on an X server, against the default plant: what the tree and the
// list hold after expanding, selecting, typing a path, F5, filtering, a change notice, an error
// node, and a close while a browse is under way. Every wait pumps the window's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "tests/explorer/PlantNetwork.h"
#include "tests/explorer_ui/ChildProcess.h"
#include "tests/explorer_ui/WindowProbe.h"
#include "tools/velto-explorer/window/ExplorerIds.h"
#include "tools/velto-explorer/window/ExplorerWindow.h"
#include "tools/velto-explorer/window/MachinesDialog.h"

namespace explorer_ui {
namespace {

const wchar_t kMixer[] = L"\\\\CONTROL-ROOM\\Mixer";
const wchar_t kWindowClass[] = L"VeltoExplorerWindow";

bool HaveDisplay() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) != 0; }

// The browse time-outs of velto.ini, read by the first browser of each process.
void WriteTimeouts(int procManSeconds)
{
    char folder[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    std::ofstream ini(std::string(folder) + "\\velto.ini", std::ios::binary | std::ios::trunc);
    ini << "[VeltoSockets]\r\nProcManTimeoutSeconds=" << procManSeconds
        << "\r\nCtrlEnvTimeoutSeconds=2\r\nClassAdsTimeoutSeconds=1\r\n";
}

class ExplorerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
            GTEST_SKIP() << "no X server (run through scripts/with-xvfb.sh)";
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
    }

    void Open(const std::wstring& path = L"\\\\")
    {
        window_ = explorer::ExplorerWindow::Create(GetModuleHandleW(nullptr), path, SW_SHOW);
        ASSERT_TRUE(window_);
        tree_ = window_->Tree();
        list_ = window_->List();
        root_ = TreeView_GetRoot(tree_);
        ASSERT_TRUE(PumpUntil([&] { return ChildStarting(tree_, root_, L"CONTROL-ROOM") != nullptr; }))
            << "the machines were not shown at start";
    }

    // Expands item and waits until its browse is in.
    void Expand(HTREEITEM item)
    {
        TreeView_Expand(tree_, item, TVE_EXPAND);
        ASSERT_TRUE(PumpUntil([&] { return !window_->Busy(); }));
    }

    HTREEITEM Select(HTREEITEM item)
    {
        TreeView_SelectItem(tree_, item);
        EXPECT_TRUE(PumpUntil([&] { return !window_->Busy(); }));
        return item;
    }

    int ListCount() const { return ListView_GetItemCount(list_); }

    explorer_test::PlantNetwork network_;
    std::unique_ptr<explorer::ExplorerWindow> window_;
    HWND tree_ = nullptr, list_ = nullptr;
    HTREEITEM root_ = nullptr;
};

TEST_F(ExplorerWindowTest, ShowsTheMachinesAtStartAndLoadsWhatIsOpened)
{
    Open();
    for (const wchar_t* m : {L"CONTROL-ROOM", L"PLANT-NORTH", L"PLANT-SOUTH", L"OFFLINE-7"})
        EXPECT_NE(ChildStarting(tree_, root_, m), nullptr)
            << "no machine " << ::testing::PrintToString(std::wstring(m));
    HTREEITEM control = ChildStarting(tree_, root_, L"CONTROL-ROOM");
    EXPECT_TRUE(ChildTexts(tree_, control).empty());  // nothing below it until it is opened
    Expand(control);
    EXPECT_EQ(ChildTexts(tree_, control), (std::vector<std::wstring>{L"Mixer", L"Filler.A"}));

    // Keyboard: down to Mixer and select it; the list shows its records, one column per field.
    Select(control);
    SetFocus(tree_);
    SendMessageW(tree_, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(ItemText(tree_, TreeView_GetSelection(tree_)).substr(0, 5), L"Mixer");
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy() && ListCount() == 11; })) << ListCount();
    EXPECT_EQ(WindowText(window_->Address()), kMixer);
    EXPECT_EQ(CellText(list_, 0, 0), L"\\\\PLANT-SOUTH");
    int setpoint = -1;
    for (int i = 0; i < ListCount(); ++i)
        if (CellText(list_, i, 0) == L"\\\\CONTROL-ROOM\\Mixer\\Setpoint")
            setpoint = i;
    ASSERT_GE(setpoint, 0);
    EXPECT_EQ(CellText(list_, setpoint, 1), L"8");
    EXPECT_EQ(CellText(list_, setpoint, 3), L"4000000000");
    EXPECT_EQ(CellText(list_, setpoint, 5), L"Sollwert");
    EXPECT_EQ(CellText(list_, setpoint, 6), L"0=1,unit=kg");
    EXPECT_EQ(StatusText(window_->Status(), 0), L"0x00000000 success");
    EXPECT_EQ(StatusText(window_->Status(), 1), L"11 records");

    // Sorting by a column header: Number, largest first after two clicks.
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list_;
    click.hdr.idFrom = explorer::kIdList;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = 3;
    SendMessageW(window_->Handle(), WM_NOTIFY, explorer::kIdList, reinterpret_cast<LPARAM>(&click));
    SendMessageW(window_->Handle(), WM_NOTIFY, explorer::kIdList, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(CellText(list_, 0, 3), L"4000000000");
}

TEST_F(ExplorerWindowTest, TheAddressBarBrowsesAPathOrSaysWhyNot)
{
    Open();
    const int items = CountItems(tree_);
    const std::wstring status = StatusText(window_->Status(), 1);
    // Three backslashes: the DLL's answer in words, and nothing else changes.
    TypeAndEnter(window_->Address(), L"\\\\\\x");
    ASSERT_TRUE(PumpUntil([&] { return StatusText(window_->Status(), 0).find(L"0x8ABC0101") != std::wstring::npos; }))
        << ::testing::PrintToString(StatusText(window_->Status(), 0));
    EXPECT_EQ(CountItems(tree_), items);
    EXPECT_EQ(TreeView_GetSelection(tree_), root_);

    // A deep path: browsed, put in the tree below its machine and selected.
    TypeAndEnter(window_->Address(), L"\\\\CONTROL-ROOM\\Mixer");
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy() && ListCount() == 11; })) << ListCount();
    HTREEITEM selected = TreeView_GetSelection(tree_);
    EXPECT_EQ(ItemText(tree_, selected), L"Mixer");
    EXPECT_EQ(TreeView_GetParent(tree_, selected), ChildStarting(tree_, root_, L"CONTROL-ROOM"));

    // The filter narrows the list; emptying it brings every row back.
    SetFocus(window_->Filter());
    for (wchar_t c : std::wstring(L"sollwert"))
        SendMessageW(window_->Filter(), WM_CHAR, c, 1);
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(CellText(list_, 0, 0), L"\\\\CONTROL-ROOM\\Mixer\\Setpoint");
    SetWindowTextW(window_->Filter(), L"");
    EXPECT_EQ(ListCount(), 11);
}

TEST_F(ExplorerWindowTest, F5AndChangeNoticesRefreshAndMarkTheChangedRows)
{
    Open(kMixer);
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy() && ListCount() == 11; }));
    HTREEITEM mixer = TreeView_GetSelection(tree_);
    ASSERT_EQ(ItemText(tree_, mixer), L"Mixer");

    // The service's listing changes: Valves goes. F5 shows it.
    simnet::Listing listing = explorer_test::PlantNetwork::MixerListing(kMixer);
    for (auto it = listing.records.begin(); it != listing.records.end();)
        it = it->name == L"\\\\CONTROL-ROOM\\Mixer\\Valves" ? listing.records.erase(it) : std::next(it);
    auto& process = network_.Services().Process(L"CONTROL-ROOM", L"Mixer");
    process.SetListing(listing);
    SetFocus(tree_);
    SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(explorer::kCmdRefresh, 1), 0);  // the F5 accelerator
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy() && ListCount() == 10; })) << ListCount();
    EXPECT_EQ(ChildStarting(tree_, mixer, L"Valves"), nullptr);

    // Then Tanks' text changes and the service says so: the node refreshes by itself and marks
    // the row.
    for (simnet::PlantRecord& r : listing.records)
        if (r.name == L"\\\\CONTROL-ROOM\\Mixer\\Tanks")
            r.text = L"tanks, cleaned";
    process.SetListing(listing);
    ASSERT_EQ(process.SendChangeNotice(21, kMixer), 1u);
    int tanks = -1;
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < ListCount(); ++i)
            if (CellText(list_, i, 5) == L"tanks, cleaned")
                tanks = i;
        return tanks >= 0;
    }));
    EXPECT_TRUE(window_->RowMarked(tanks));
    for (int i = 0; i < ListCount(); ++i)
        EXPECT_EQ(window_->RowMarked(i), i == tanks) << i;
    // The mark goes after a moment.
    EXPECT_TRUE(PumpUntil([&] { return !window_->RowMarked(tanks); }, std::chrono::seconds(10)));
}

TEST_F(ExplorerWindowTest, ARefreshDrawsAgainOnlyTheVisibleRowsItChanges)
{
    Open(kMixer);
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy() && ListCount() == 11; }));
    ASSERT_TRUE(PumpUntil([] { return true; }));  // drawn
    RECT dirty;
    ASSERT_FALSE(GetUpdateRect(list_, &dirty, FALSE));
    auto refresh = [&] {
        SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(explorer::kCmdRefresh, 1), 0);
        return PumpUnpaintedUntil([&] { return !window_->Busy(); });
    };

    // Tanks' text changes: its row alone is to be drawn again, and answers the new text.
    simnet::Listing listing = explorer_test::PlantNetwork::MixerListing(kMixer);
    for (simnet::PlantRecord& r : listing.records)
        if (r.name == L"\\\\CONTROL-ROOM\\Mixer\\Tanks")
            r.text = L"tanks, cleaned";
    network_.Services().Process(L"CONTROL-ROOM", L"Mixer").SetListing(listing);
    ASSERT_TRUE(refresh());
    int tanks = -1;
    for (int i = 0; i < ListCount(); ++i)
        if (CellText(list_, i, 5) == L"tanks, cleaned")
            tanks = i;
    ASSERT_GE(tanks, 0);
    RECT row;
    ASSERT_TRUE(ListView_GetItemRect(list_, tanks, &row, LVIR_BOUNDS));
    ASSERT_TRUE(GetUpdateRect(list_, &dirty, FALSE));
    EXPECT_EQ(dirty.top, row.top);
    EXPECT_EQ(dirty.bottom, row.bottom);
    EXPECT_TRUE(window_->RowMarked(tanks));

    // Once the mark is gone, a refresh that changes nothing draws no row.
    ASSERT_TRUE(PumpUntil([&] { return !window_->RowMarked(tanks); }, std::chrono::seconds(10)));
    ASSERT_TRUE(PumpUntil([] { return true; }));
    ASSERT_TRUE(refresh());
    EXPECT_FALSE(GetUpdateRect(list_, &dirty, FALSE)) << dirty.top << ".." << dirty.bottom;
    EXPECT_EQ(ListCount(), 11);
    EXPECT_EQ(CellText(list_, tanks, 5), L"tanks, cleaned");
}

TEST_F(ExplorerWindowTest, AFailureIsAnErrorNodeThatCanBeRetried)
{
    Open();
    HTREEITEM offline = ChildStarting(tree_, root_, L"OFFLINE-7");
    ASSERT_NE(offline, nullptr);
    Expand(offline);
    const std::wstring text = ItemText(tree_, offline);
    EXPECT_NE(text.find(L"[0x8ABC"), std::wstring::npos) << ::testing::PrintToString(text);
    EXPECT_EQ(ItemImage(tree_, offline), 1);  // the error icon
    EXPECT_TRUE(ChildTexts(tree_, offline).empty());
    // Retried with Enter on the node: browsed again (and still failing).
    Select(offline);
    SetFocus(tree_);
    SendMessageW(window_->Handle(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(window_->Busy());
    ASSERT_TRUE(PumpUntil([&] { return !window_->Busy(); }));
    EXPECT_EQ(ItemImage(tree_, offline), 1);
}

TEST_F(ExplorerWindowTest, ClosingDuringABrowseEndsCleanly)
{
    network_.Services().Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS").SetSilent(true);
    Open();
    HTREEITEM control = ChildStarting(tree_, root_, L"CONTROL-ROOM");
    Expand(control);
    Select(ChildStarting(tree_, control, L"Mixer"));
    TreeView_SelectItem(tree_, ChildStarting(tree_, control, L"Filler.A"));  // a browse that hangs
    ASSERT_TRUE(network_.Services()
                    .Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS")
                    .WaitForMessagesReceived(1, std::chrono::seconds(30)));
    ASSERT_TRUE(window_->Busy());
    EXPECT_NE(StatusText(window_->Status(), 0).find(L"Browsing"), std::wstring::npos);
    EXPECT_EQ(ListCount(), 0);  // the node's own (empty) list, not the last one

    HWND hwnd = window_->Handle();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));  // gone at once, the browse still under way
    const auto start = std::chrono::steady_clock::now();
    window_.reset();  // the browse ends by its time-out, its result is dropped, the browser released
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The machines dialog's actions through the ZRP_ exports, with the DLL's refusal in words.
TEST(MachinesDialog, AddsListsAndRemovesRegisteredMachines)
{
    const std::wstring name = L"ARCHIVE-" + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(explorer::RegisterMachine(name), L"");
    auto listed = explorer::RegisteredMachines();
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    EXPECT_EQ(explorer::UnregisterMachine(name), L"");
    listed = explorer::RegisteredMachines();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), name), listed.end());
    EXPECT_EQ(explorer::RegisterMachine(L""), L"A machine name is needed.");
}

// velto-explorer.exe itself, as a child process on the same X server.
TEST(ExplorerProgram, WithoutANetworkMapTheRootSaysWhyInAnErrorNode)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server (run through scripts/with-xvfb.sh)";
    ChildProcess program(L"velto-explorer.exe", L"--ready", false);
    ASSERT_NE(program.WaitLine("ready "), "") << "the root's answer was not shown";
    HWND window = program.Window(kWindowClass);
    ASSERT_NE(window, nullptr);
    HWND tree = GetDlgItem(window, explorer::kIdTree);
    HTREEITEM root = TreeView_GetRoot(tree);
    ASSERT_NE(root, nullptr);
    std::vector<std::wstring> texts;
    std::vector<int> images;
    for (HTREEITEM c = TreeView_GetChild(tree, root); c != nullptr; c = TreeView_GetNextSibling(tree, c)) {
        int image = -1;
        texts.push_back(RemoteItemText(tree, c, &image));
        images.push_back(image);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"No machines: no network map (VELTO_NETWORK_MAP is not set)"}));
    EXPECT_EQ(images, (std::vector<int>{1}));  // the error icon
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitExit(std::chrono::seconds(30)));
}

// Tools, Registered machines (the menu's command): the modal dialog of the program, driven
// through its controls.
TEST(ExplorerProgram, TheMachinesDialogAddsAndRemovesAndSaysWhyItRefuses)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server (run through scripts/with-xvfb.sh)";
    ChildProcess program(L"velto-explorer.exe", L"--ready", false);
    ASSERT_NE(program.WaitLine("ready "), "");
    HWND window = program.Window(kWindowClass);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_COMMAND, explorer::kCmdMachines, 0);
    // Nothing of another process's window tells this one when it opens (window events do not
    // cross processes here): the check is repeated until the dialog is there.
    HWND dialog = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((dialog = program.Window(L"#32770")) == nullptr && std::chrono::steady_clock::now() < deadline)
        WaitForSingleObject(program.Process(), 20);  // returns at once should the program end
    ASSERT_NE(dialog, nullptr) << "no dialog";

    const std::wstring name = L"ARCHIVE-" + std::to_wstring(GetCurrentProcessId());
    auto listed = [&] {
        return SendDlgItemMessageW(dialog, explorer::kIdMachineList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(name.c_str())) != LB_ERR;
    };
    auto click = [&](int button, const std::wstring& typed) {
        SetDlgItemTextW(dialog, explorer::kIdMachineName, typed.c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
        wchar_t said[512] = {};
        GetDlgItemTextW(dialog, explorer::kIdMachineMessage, said, 512);
        return std::wstring(said);
    };
    EXPECT_EQ(click(explorer::kIdMachineAdd, L"   "), L"A machine name is needed.");
    EXPECT_EQ(click(explorer::kIdMachineAdd, L"BAD=NAME"),
              L"BAD=NAME cannot be registered: velto.ini cannot hold that name (no \"=\" or \"\\\", nor \"[\" or "
              L"\";\" first).");
    EXPECT_FALSE(listed());
    EXPECT_EQ(click(explorer::kIdMachineAdd, L" " + name), L"");  // blanks trimmed
    EXPECT_TRUE(listed());
    EXPECT_TRUE(ZRP_IsRegisteredMachine(name.c_str()));
    // Removed by its row in the list, whatever the name field holds.
    const LRESULT row = SendDlgItemMessageW(dialog, explorer::kIdMachineList, LB_FINDSTRINGEXACT,
                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    SendDlgItemMessageW(dialog, explorer::kIdMachineList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    EXPECT_EQ(click(explorer::kIdMachineRemove, L""), L"");
    EXPECT_FALSE(listed());
    EXPECT_FALSE(ZRP_IsRegisteredMachine(name.c_str()));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitExit(std::chrono::seconds(30)));
}

TEST(ExplorerProgram, ClosingDuringAHungBrowseEndsTheProcessWellBeforeTheTimeOut)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server (run through scripts/with-xvfb.sh)";
    explorer_test::PlantNetwork network;
    auto& filler = network.Services().Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS");
    filler.SetSilent(true);
    WriteTimeouts(60);  // the child's browse of the silent service would wait a minute
    ChildProcess program(L"velto-explorer.exe", L"\"\\\\CONTROL-ROOM\\'Filler.A'\"");
    const bool underWay = filler.WaitForMessagesReceived(1, std::chrono::seconds(30));
    WriteTimeouts(2);
    ASSERT_TRUE(underWay);
    HWND window = program.Window(kWindowClass);
    ASSERT_NE(window, nullptr);
    const auto start = std::chrono::steady_clock::now();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitExit(std::chrono::seconds(20))) << "still running 20 s after the close";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    DWORD code = 1;
    GetExitCodeProcess(program.Process(), &code);
    EXPECT_EQ(code, 0u);
}

// velto-node as a process: its fault command changes a record of Mixer's listing and sends the
// change notice; the window browses the node again and marks the row.
TEST(ExplorerProgram, AChangeNoticeFromVeltoNodeRefreshesAndMarksTheRow)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no X server (run through scripts/with-xvfb.sh)";
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    wchar_t dir[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, dir);
    const std::wstring map = std::wstring(dir) + L"explorer-node-" + std::to_wstring(GetCurrentProcessId()) + L".map";
    ChildProcess node(L"velto-node.exe", L"--map \"" + map + L"\"");
    ASSERT_NE(node.WaitLine("ready"), "");
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", map.c_str());
    {
        auto window = explorer::ExplorerWindow::Create(GetModuleHandleW(nullptr), kMixer, SW_SHOW);
        ASSERT_TRUE(window);
        HWND list = window->List();
        ASSERT_TRUE(PumpUntil([&] { return !window->Busy() && ListView_GetItemCount(list) == 11; }));
        node.WriteLine(
            "change record CONTROL-ROOM Mixer PROCESS \\\\CONTROL-ROOM\\Mixer Tanks text=\"tanks, cleaned\"");
        const std::string answer = node.WaitLine("ok changed");
        EXPECT_NE(answer.find("notice 1"), std::string::npos) << answer;
        int tanks = -1;
        ASSERT_TRUE(PumpUntil([&] {
            for (int i = 0; i < ListView_GetItemCount(list); ++i)
                if (CellText(list, i, 5) == L"tanks, cleaned")
                    tanks = i;
            return tanks >= 0;
        })) << ::testing::PrintToString(StatusText(window->Status(), 0));
        for (int i = 0; i < ListView_GetItemCount(list); ++i)
            EXPECT_EQ(window->RowMarked(i), i == tanks) << i;
    }
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    node.WriteLine("quit");
    EXPECT_TRUE(node.WaitExit(std::chrono::seconds(30)));
    DeleteFileW(map.c_str());
}

}  // namespace
}  // namespace explorer_ui
