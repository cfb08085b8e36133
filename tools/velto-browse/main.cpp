// velto-browse: lists or walks the Velto browse tree through skbrow.dll.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "Interrupt.h"
#include "NetworkMapWarning.h"
#include "Options.h"
#include "Output.h"
#include "Progress.h"
#include "RecordPlant.h"
#include "Usage.h"
#include "Walker.h"
#include "Watch.h"
#include "browser/VeltoBrowser.h"
#include "tools/common/ThreadsSettle.h"

namespace {

constexpr int kOutputClosedExit = 141;

// Walks options.path with browser; answers the exit status.
int Walk(IVeltoBrowserEx2* browser, const Options& options)
{
    Output output(options.format, options.allFields);
    const InterruptGuard interrupt(output);
    Progress progress(!options.quiet, options.recursive);
    Walker walker(browser, options, output, progress);
    const WalkOutcome outcome = walker.Run();
    output.Close();
    if (!options.quiet && options.recursive)
        std::fprintf(stderr, "%s\n", walker.Summary().c_str());
    switch (outcome) {
    case WalkOutcome::Listed:
        return 0;
    case WalkOutcome::Failed:
        return 1;
    case WalkOutcome::Broken:
        break;
    }
    return kOutputClosedExit;
}

// Lists (or walks) options.path; answers the exit status.
int Browse(const Options& options)
{
    WarnAboutNetworkMap();
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
        std::fputs("velto-browse: the browser could not be created\n", stderr);
        return 1;
    }
    int exit = 1;
    IVeltoBrowserEx2* ex = nullptr;
    if (SUCCEEDED(browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&ex)))) {
        exit = Walk(ex, options);
        ex->Release();
    }
    browser->Release();
    return exit;
}

int Run(int argc, wchar_t** argv)
{
    Options options;
    const int exit = ParseArguments(argc, argv, options);
    if (exit != kBrowse)
        return exit;
    if (options.watch && !options.recordFile.empty())
        return UsageError("--watch and --record go alone");
    if (!options.recordFile.empty())
        return RecordPlant(options.recordFile, options.path, options.depth, options.quiet);
    if (options.watch) {
        WatchOptions watch;
        watch.path = options.path;
        watch.json = options.format != OutputFormat::Text;
        watch.all = options.all;
        watch.intervalMs = static_cast<unsigned>(options.intervalMs);
        return Watch(watch);
    }
    return Browse(options);
}

}  // namespace

int main()
{
    const toolcommon::ThreadsSettle settle;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return 2;
    const int rc = Run(argc, argv);
    LocalFree(argv);
    std::fflush(stdout);
    settle.Wait();
    return rc;
}
