// explorer-bench: the time from selecting a node of 65,535 records in the explorer's tree to its
// rows being in the list (its count set, its first screen's texts those of the new listing, and
// what the list has to draw drawn), beside the DLL's own browse and enumeration of that path in
// the same run (medians of several rounds, and their ratio). Two lines:
//   first load: each round a new window opens the machine and selects the node for the first
//     time, beside a new browser that browses the root and the machine, then the node;
//   refresh: one window selects the node again and presses F5, the previous listing on screen,
//     beside one browser browsing the node again.
// Needs an X server:
//   scripts/with-xvfb.sh cmake/wine-run.sh --prefix explorer-bench build/bin/explorer-bench.exe [ROUNDS]
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simnet/Node.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"
#include "tests/explorer_ui/WindowProbe.h"
#include "tools/velto-explorer/window/ExplorerIds.h"
#include "tools/velto-explorer/window/ExplorerWindow.h"

namespace {

constexpr int kRecords = 65535;
const wchar_t kPath[] = L"\\\\BIG-HOST\\Big";

const char kPlant[] = R"plant(
advertise BIG-HOST flags=0x1
machine BIG-HOST local
process VeltoClassifieds
service CLASSADS
process Big
service PROCESS version=2
listing "\\BIG-HOST\Big"
generate count=65535 type=8 name="\\BIG-HOST\Big\Tag{n}" sep="\" number={n} text="Tag {n}" quad1={n}
)plant";

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The whole listing of path: BrowseEx (forced) and GetNext over every record, each copy freed.
int ListAll(IVeltoBrowserEx2* browser, const wchar_t* path)
{
    if (browser->BrowseEx(path, true) != S_OK) {
        std::fprintf(stderr, "explorer-bench: the browse failed\n");
        std::exit(1);
    }
    BrowseRecord rec;
    std::memset(&rec, 0, sizeof rec);
    int n = 0;
    while (browser->GetNext(BrowseFieldAll, &rec) == S_OK) {
        ++n;
        SysFreeString(rec.Name);
        SysFreeString(rec.Extra);
        SysFreeString(rec.Text);
        CoTaskMemFree(rec.Data);
        std::memset(&rec, 0, sizeof rec);
    }
    return n;
}

// The DLL alone: the node's listing, timed.
double DllRound(IVeltoBrowserEx2* browser)
{
    const auto start = Clock::now();
    const int n = ListAll(browser, kPath);
    const double ms = Ms(Clock::now() - start);
    if (n != kRecords) {
        std::fprintf(stderr, "explorer-bench: %d records\n", n);
        std::exit(1);
    }
    return ms;
}

IVeltoBrowserEx2* NewBrowser()
{
    IVeltoBrowser* plain = nullptr;
    IVeltoBrowserEx2* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &plain) ||
        FAILED(plain->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&browser)))) {
        std::fprintf(stderr, "explorer-bench: no browser\n");
        std::exit(1);
    }
    plain->Release();
    return browser;
}

// A new browser's first listing of the node, after the root and the machine (untimed), as the
// window browses them before the node can be selected.
double DllFirstRound()
{
    IVeltoBrowserEx2* browser = NewBrowser();
    ListAll(browser, L"\\\\");
    ListAll(browser, L"\\\\BIG-HOST");
    const double ms = DllRound(browser);
    browser->Release();
    return ms;
}

// A window on the root with the machine open: the items of the machine and of the node.
struct OpenWindow {
    std::unique_ptr<explorer::ExplorerWindow> window;
    HTREEITEM machine = nullptr;
    HTREEITEM big = nullptr;
};

OpenWindow OpenMachine()
{
    OpenWindow w;
    w.window = explorer::ExplorerWindow::Create(GetModuleHandleW(nullptr), L"\\\\", SW_SHOW);
    if (!w.window) {
        std::fprintf(stderr, "explorer-bench: no window\n");
        std::exit(1);
    }
    HWND tree = w.window->Tree();
    HTREEITEM root = TreeView_GetRoot(tree);
    if (!explorer_ui::PumpUntil(
            [&] { return (w.machine = explorer_ui::ChildStarting(tree, root, L"BIG-HOST")) != nullptr; })) {
        std::fprintf(stderr, "explorer-bench: no machine in the tree\n");
        std::exit(1);
    }
    TreeView_Expand(tree, w.machine, TVE_EXPAND);
    explorer_ui::PumpUntil([&] { return (w.big = explorer_ui::ChildStarting(tree, w.machine, L"Big")) != nullptr; });
    if (w.big == nullptr) {
        std::fprintf(stderr, "explorer-bench: no node in the tree\n");
        std::exit(1);
    }
    explorer_ui::PumpUntil([&] { return !w.window->Busy(); });
    return w;
}

// Until the window is idle with the node's listing in the list and every paint made.
void WaitListed(const explorer::ExplorerWindow& window)
{
    if (!explorer_ui::PumpUntil([&] { return !window.Busy() && ListView_GetItemCount(window.List()) == kRecords; })) {
        std::fprintf(stderr, "explorer-bench: the rows did not come\n");
        std::exit(1);
    }
}

// Rows in the list: the control answers the first screen's texts from the node's listing.
void CheckFirstScreen(const explorer::ExplorerWindow& window, HTREEITEM big)
{
    HWND list = window.List();
    const std::vector<explorer::RecordRow>& rows = window.Model().Node(window.NodeOf(big)).rows;
    const int top = ListView_GetTopIndex(list);
    for (int i = top; i < top + ListView_GetCountPerPage(list) && i < kRecords; ++i)
        if (rows.size() != kRecords || explorer_ui::CellText(list, i, 0) != rows[i].name ||
            explorer_ui::CellText(list, i, 5) != rows[i].text || rows[i].name.empty()) {
            std::fprintf(stderr, "explorer-bench: row %d of the list is not the listing's\n", i);
            std::exit(1);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
        std::fprintf(stderr, "explorer-bench: no X server (run it through scripts/with-xvfb.sh)\n");
        return 2;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    simnet::Node node;
    simnet::PlantServices services = simnet::InstallPlant(node, simnet::ParsePlant(kPlant));
    node.Start();
    wchar_t dir[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, dir);
    const std::wstring map = std::wstring(dir) + L"explorer-bench-map.txt";
    services.Map().Write(std::string(map.begin(), map.end()));
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", map.c_str());

    // Once for the process before either line: the machine list and the services looked up.
    IVeltoBrowserEx2* browser = NewBrowser();
    DllRound(browser);

    // First load: a new window and a new browser each round; both make their own connections.
    std::vector<double> dllFirst, explorerFirst, workerFirst;
    for (int r = 0; r < rounds; ++r) {
        dllFirst.push_back(DllFirstRound());
        OpenWindow w = OpenMachine();
        const auto start = Clock::now();
        TreeView_SelectItem(w.window->Tree(), w.big);
        WaitListed(*w.window);
        explorerFirst.push_back(Ms(Clock::now() - start));
        workerFirst.push_back(w.window->Model().Node(w.window->NodeOf(w.big)).milliseconds);
        CheckFirstScreen(*w.window, w.big);
    }

    // Refresh: one window, one browser, the node's listing on screen.
    OpenWindow w = OpenMachine();
    HWND tree = w.window->Tree();
    TreeView_SelectItem(tree, w.big);
    WaitListed(*w.window);
    DllRound(browser);
    std::vector<double> dll, explorerMs, worker;
    for (int r = 0; r < rounds; ++r) {
        dll.push_back(DllRound(browser));
        // Away and back: selecting the node lists its rows again, F5 browses it.
        TreeView_SelectItem(tree, w.machine);
        explorer_ui::PumpUntil([&] { return !w.window->Busy(); });
        const auto start = Clock::now();
        TreeView_SelectItem(tree, w.big);
        SendMessageW(w.window->Handle(), WM_COMMAND, MAKEWPARAM(explorer::kCmdRefresh, 1), 0);
        WaitListed(*w.window);
        explorerMs.push_back(Ms(Clock::now() - start));
        worker.push_back(w.window->Model().Node(w.window->NodeOf(w.big)).milliseconds);
        CheckFirstScreen(*w.window, w.big);
    }
    const double df = Median(dllFirst), ef = Median(explorerFirst);
    const double d = Median(dll), e = Median(explorerMs);
    std::printf("%-62s %10s %10s %7s\n", "row", "explorer", "DLL", "ratio");
    std::printf("%-62s %8.1f ms %7.1f ms %6.2fx\n", "first load: open the machine, select the node of 65,535 records",
                ef, df, ef / df);
    std::printf("%-62s %8.1f ms\n", "  of which the browse thread (browse, copy of the records)", Median(workerFirst));
    std::printf("%-62s %8.1f ms %7.1f ms %6.2fx\n", "refresh: select the node again and press F5", e, d, e / d);
    std::printf("%-62s %8.1f ms\n", "  of which the browse thread (browse, copy of the records)", Median(worker));
    std::printf("(medians of %d rounds; goal: within 1.20x)\n", rounds);
    w.window.reset();
    browser->Release();
    node.Stop();
    DeleteFileW(map.c_str());
    return 0;
}
