// explorer-bench: the time from selecting a node of 65,535 records in the explorer's tree to its
// rows being in the list (its count set, its first screen's texts those of the new listing, and
// what the list has to draw drawn), beside the DLL's own browse and enumeration of that path in
// the same run (medians of several rounds, and their ratio). Needs an X server:
//   scripts/with-xvfb.sh cmake/wine-run.sh --prefix explorer-bench build/bin/explorer-bench.exe [ROUNDS]
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The DLL alone: BrowseEx (forced) and GetNext over every record, each copy freed.
double DllRound(IVeltoBrowserEx2* browser)
{
    const auto start = Clock::now();
    if (browser->BrowseEx(kPath, true) != S_OK) {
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
    const double ms = Ms(Clock::now() - start);
    if (n != kRecords) {
        std::fprintf(stderr, "explorer-bench: %d records\n", n);
        std::exit(1);
    }
    return ms;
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

    IVeltoBrowser* plain = nullptr;
    IVeltoBrowserEx2* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &plain) ||
        FAILED(plain->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&browser))))
        return 1;
    plain->Release();

    auto window = explorer::ExplorerWindow::Create(GetModuleHandleW(nullptr), L"\\\\", SW_SHOW);
    HWND tree = window->Tree(), list = window->List();
    HTREEITEM root = TreeView_GetRoot(tree);
    HTREEITEM machine = nullptr;
    if (!explorer_ui::PumpUntil(
            [&] { return (machine = explorer_ui::ChildStarting(tree, root, L"BIG-HOST")) != nullptr; })) {
        std::fprintf(stderr, "explorer-bench: no machine in the tree\n");
        return 1;
    }
    TreeView_Expand(tree, machine, TVE_EXPAND);
    HTREEITEM big = nullptr;
    explorer_ui::PumpUntil([&] { return (big = explorer_ui::ChildStarting(tree, machine, L"Big")) != nullptr; });
    if (big == nullptr)
        return 1;

    DllRound(browser);  // warm: connections made, services looked up
    std::vector<double> dll, explorerMs, worker;
    for (int r = 0; r < rounds; ++r) {
        dll.push_back(DllRound(browser));
        // Away and back: selecting the node browses it (forced after the first time, by F5).
        TreeView_SelectItem(tree, machine);
        explorer_ui::PumpUntil([&] { return !window->Busy(); });
        const auto start = Clock::now();
        if (r == 0) {
            TreeView_SelectItem(tree, big);
        } else {
            TreeView_SelectItem(tree, big);
            SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(explorer::kCmdRefresh, 1), 0);
        }
        explorer_ui::PumpUntil([&] { return !window->Busy() && ListView_GetItemCount(list) == kRecords; });
        explorerMs.push_back(Ms(Clock::now() - start));
        const explorer::NodeId id = window->NodeOf(big);
        worker.push_back(window->Model().Node(id).milliseconds);
        // Rows in the list: the control answers the first screen's texts from this listing.
        const std::vector<explorer::RecordRow>& rows = window->Model().Node(id).rows;
        const int top = ListView_GetTopIndex(list);
        for (int i = top; i < top + ListView_GetCountPerPage(list) && i < kRecords; ++i)
            if (rows.size() != kRecords || explorer_ui::CellText(list, i, 0) != rows[i].name ||
                explorer_ui::CellText(list, i, 5) != rows[i].text || rows[i].name.empty()) {
                std::fprintf(stderr, "explorer-bench: row %d of the list is not the listing's\n", i);
                return 1;
            }
    }
    const double d = Median(dll), e = Median(explorerMs);
    std::printf("%-58s %10s %10s %7s\n", "row", "explorer", "DLL", "ratio");
    std::printf("%-58s %8.1f ms %7.1f ms %6.2fx\n", "select a node of 65,535 records until its rows are listed", e, d,
                e / d);
    std::printf("%-58s %8.1f ms\n", "  of which the browse thread (browse, copy of the records)", Median(worker));
    std::printf("(medians of %d rounds; goal: within 1.20x)\n", rounds);
    window.reset();
    browser->Release();
    node.Stop();
    DeleteFileW(map.c_str());
    return 0;
}
