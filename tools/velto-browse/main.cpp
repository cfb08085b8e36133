// velto-browse: lists or walks the Velto browse tree through skbrow.dll.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "BrowseOutput.h"
#include "RecordPlant.h"
#include "Watch.h"
#include "browser/VeltoBrowser.h"

#ifndef SKBROW_VERSION
#error "SKBROW_VERSION comes from the build (cmake/VersionInfo.cmake)"
#endif

namespace {

const char kUsage[] = "usage: velto-browse [options] [PATH]\n"
                      "       velto-browse --register NAME | --unregister NAME | --is-registered NAME | --registered\n"
                      "\n"
                      "Lists the browse records of PATH (default \"\\\\\", the machines).\n"
                      "  -r, --recursive     walk the subtree below PATH\n"
                      "  -d, --depth N       with -r: go at most N levels below PATH (default 16)\n"
                      "  -a, --all           also show the records a plain listing hides\n"
                      "  -f, --force         browse even when PATH was the last path browsed\n"
                      "  -m, --max N         print at most N records of each listing (the rest are counted)\n"
                      "  -j, --json          print one JSON array of records\n"
                      "  -q, --quiet         no progress on standard error\n"
                      "  -w, --watch         list PATH, then print what changes in it (on each change notice)\n"
                      "                      until Ctrl-C; with -j one JSON object a line\n"
                      "  --interval MS       with --watch: also list PATH again every MS milliseconds\n"
                      "  --record FILE       walk from PATH as -r does and write what was found as a plant\n"
                      "                      file that velto-node --plant serves as the same network\n"
                      "  -h, --help          this text\n"
                      "  -V, --version       the version of velto-browse\n"
                      "Registered machines (listed at the root even when nothing advertises them):\n"
                      "  --register NAME     register NAME\n"
                      "  --unregister NAME   unregister NAME\n"
                      "  --is-registered NAME  exit 0 when NAME is registered, 1 otherwise\n"
                      "  --registered        list the registered machines\n"
                      "Exit status:\n"
                      "  0  success\n"
                      "  1  the browse failed (its HRESULT is printed), the browser could not be created,\n"
                      "     NAME could not be registered, or --is-registered: NAME is not registered\n"
                      "  2  bad usage\n";

struct Options {
    std::wstring path = L"\\\\";
    bool recursive = false;
    int depth = 16;
    unsigned long maxRecords = 0;  // 0: all
    bool all = false;
    bool force = false;
    bool json = false;
    bool quiet = false;
    bool watch = false;
    unsigned long intervalMs = 0;
    std::wstring recordFile;
};

void Out(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

const char* HresultText(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80004001:
        return "not implemented";
    case 0x80004005:
        return "failed (the path cannot be browsed)";
    case 0x8ABC0009:
        return "the service did not answer in time";
    case 0x8ABC0010:
        return "the connection failed or was lost";
    case 0x8ABC0011:
        return "the service was not found";
    case 0x8ABC0022:
        return "no machine name after \\\\";
    case 0x8ABC0023:
        return "bad first character of a machine name";
    case 0x8ABC0024:
        return "machine name not followed by \\";
    case 0x8ABC0025:
        return "no process name after the machine";
    case 0x8ABC0026:
        return "bad character in the process name";
    case 0x8ABC0027:
        return "no item path after the process";
    case 0x8ABC0028:
        return "bad .. form or text left after the item path";
    case 0x8ABC0030:
        return "empty name";
    case 0x8ABC0100:
        return "position past the end of the path";
    case 0x8ABC0101:
        return "three backslashes at the start";
    case 0x8ABC0102:
        return "empty path component";
    case 0x8ABC0103:
        return "bad local-machine form";
    case 0x8ABC0104:
        return "quoted name without its closing quote";
    case 0x8ABC7002:
        return "no client socket manager";
    default:
        return "browse failed";
    }
}

bool Browsable(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

// A name joined below a process or item needs quotes when it holds a character that ends a
// path component ("foo.bar" would read as two names); inner quotes are doubled.
std::wstring QuotedIfNeeded(const std::wstring& name)
{
    if (name.empty() || name.find_first_of(L".'\\/\r\n") == std::wstring::npos)
        return name;
    std::wstring out = L"'";
    for (wchar_t c : name) {
        out += c;
        if (c == L'\'')
            out += c;
    }
    return out + L"'";
}

std::wstring ChildPath(const std::wstring& parent, const BrowseRecord& rec)
{
    std::wstring name = rec.Name ? std::wstring(rec.Name, SysStringLen(rec.Name)) : std::wstring();
    if (!name.empty() && name[0] == L'\\')
        return name;
    std::wstring sep;
    for (wchar_t c : rec.Separator) {
        if (c == L'\0')
            break;
        sep.push_back(c);
    }
    // The root's children (machines) carry "\\" as their separator; machine names are never quoted.
    if (parent == L"\\\\")
        return sep + name;
    return parent + sep + QuotedIfNeeded(name);
}

// Paths compared without case, so that a walk never lists one path twice.
std::wstring Folded(const std::wstring& path)
{
    std::wstring out(path);
    if (!out.empty())
        CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

void FreeRecord(BrowseRecord& rec)
{
    SysFreeString(rec.Name);
    SysFreeString(rec.Extra);
    if (rec.fieldMask & BrowseFieldText)
        SysFreeString(rec.Text);
    if (rec.fieldMask & BrowseFieldData)
        CoTaskMemFree(rec.Data);
    std::memset(&rec, 0, sizeof rec);
}

class Walker {
public:
    Walker(IVeltoBrowserEx2* browser, const Options& options)
        : browser_(browser),
          options_(options)
    {
    }

    // Lists path and, when walking, its children. Answers the first failure at the top level.
    HRESULT Walk(const std::wstring& path, int depth)
    {
        visited_.insert(Folded(path));
        chain_.resize(static_cast<std::size_t>(depth));
        chain_.push_back(path);
        const HRESULT hr = browser_->BrowseEx(path.c_str(), options_.force && depth == 0);
        current_ = path;
        ++paths_;
        if (FAILED(hr))
            return hr;
        // Each record is printed with its subtree right below it; the records are read out
        // first, since browsing a child replaces them.
        std::vector<Entry> entries = ReadEntries(path, depth);
        Progress();
        std::size_t printed = 0;
        for (Entry& entry : entries) {
            if (options_.maxRecords != 0 && printed >= options_.maxRecords) {
                if (printed++ == options_.maxRecords && !options_.json)
                    PrintMore(entries.size() - options_.maxRecords, depth);
                FreeRecord(entry.rec);
                continue;  // neither printed nor walked
            }
            ++printed;
            Print(entry.path, entry.rec, depth);
            const std::uint16_t type = entry.rec.Type;
            FreeRecord(entry.rec);
            if (entry.walk)
                WalkChild(entry.path, type, path, depth);
        }
        return S_OK;
    }

    void Finish()
    {
        if (options_.json)
            Out(first_ ? "[]" : "]");
        if (!options_.quiet && options_.recursive)
            std::fprintf(stderr, "velto-browse: %u paths, %u records, %u failed\n", paths_, records_, failures_);
    }

private:
    struct Entry {
        std::wstring path;
        BrowseRecord rec;
        bool walk;  // its subtree is listed below it
    };

    // The records of the browse of path, each with its child path; marks the children to walk.
    std::vector<Entry> ReadEntries(const std::wstring& path, int depth)
    {
        std::vector<Entry> entries;
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        for (;;) {
            const HRESULT next =
                options_.all ? browser_->GetNextAll(BrowseFieldAll, &rec) : browser_->GetNext(BrowseFieldAll, &rec);
            if (next != S_OK)
                break;
            ++records_;
            std::wstring child = ChildPath(path, rec);
            const bool walk = options_.recursive && depth < options_.depth && (rec.fieldMask & BrowseFieldType) &&
                              Browsable(rec.Type) && visited_.insert(Folded(child)).second;
            entries.push_back(Entry{std::move(child), rec, walk});
            std::memset(&rec, 0, sizeof rec);
        }
        return entries;
    }

    // Walks child, a record of type `type` in the listing of parent; a failure is printed and
    // counted, not answered.
    void WalkChild(const std::wstring& child, std::uint16_t type, const std::wstring& parent, int depth)
    {
        // Process-manager and item records are browsed by their kind, which the browser
        // takes from the records of the last browse: bring the parent's back first, down the
        // chain from where the walk started, each level found among the records of the one
        // above it (a deeper path need not be reachable by its text alone).
        if (type >= BrowseTypeProcessManagerEntry && current_ != parent)
            Restore(depth);
        const HRESULT childHr = Walk(child, depth + 1);
        if (FAILED(childHr)) {
            ++failures_;
            char text[128];
            std::snprintf(text, sizeof text, "velto-browse: %s: 0x%08lX %s\n", ToUtf8(child).c_str(),
                          static_cast<unsigned long>(childHr), HresultText(childHr));
            std::fputs(text, stderr);
        }
    }

    void PrintMore(std::size_t more, int depth)
    {
        char text[64];
        std::snprintf(text, sizeof text, "... %lu more", static_cast<unsigned long>(more));
        Out(std::string(static_cast<std::size_t>(depth) * 2, ' ') + text);
    }

    // Browses chain_[0..depth] again, so that the records of chain_[depth] are the current ones.
    void Restore(int depth)
    {
        for (int i = 0; i <= depth; ++i)
            browser_->BrowseEx(chain_[static_cast<std::size_t>(i)].c_str(), false);
        current_ = chain_[static_cast<std::size_t>(depth)];
    }

    void Print(const std::wstring& path, const BrowseRecord& rec, int depth)
    {
        if (options_.json) {
            Out((first_ ? "[" : ",") + FormatRecordJson(path, rec, depth));
            first_ = false;
        } else {
            Out(std::string(static_cast<std::size_t>(depth) * 2, ' ') + FormatRecordText(path, rec));
        }
    }

    void Progress()
    {
        if (options_.quiet || !options_.recursive)
            return;
        const DWORD now = GetTickCount();
        if (now - lastProgress_ >= 1000) {
            lastProgress_ = now;
            std::fprintf(stderr, "velto-browse: %u paths, %u records...\n", paths_, records_);
        }
    }

    IVeltoBrowserEx2* browser_;
    const Options& options_;
    std::set<std::wstring> visited_;   // folded paths listed or queued
    std::vector<std::wstring> chain_;  // the paths from the walk's start to the one being listed
    std::wstring current_;             // the path the browser browsed last
    bool first_ = true;
    unsigned paths_ = 0;
    unsigned records_ = 0;
    unsigned failures_ = 0;
    DWORD lastProgress_ = GetTickCount();
};

int Usage(const char* problem)
{
    std::fprintf(stderr, "velto-browse: %s\n%s", problem, kUsage);
    return 2;
}

int Registered()
{
    VeltoStringList list{};
    ZRP_GetBrowserMachines(list);
    for (VeltoStringView* s = list.begin; s != list.end; ++s)
        Out(ToUtf8(s->begin, static_cast<std::size_t>(s->end - s->begin)));
    FreeVeltoStringList(list);
    return 0;
}

// What ParseArguments answers when the program goes on to browse.
constexpr int kBrowse = -1;

int ReadDepth(const wchar_t* v, Options& options)
{
    wchar_t* end = nullptr;
    const long depth = std::wcstol(v, &end, 10);
    if (*v == L'\0' || *end != L'\0' || depth < 0 || depth > 1000)
        return Usage("--depth needs a number from 0 to 1000");
    options.depth = static_cast<int>(depth);
    return kBrowse;
}

int ReadMax(const wchar_t* v, Options& options)
{
    wchar_t* end = nullptr;
    const unsigned long max = std::wcstoul(v, &end, 10);
    if (*v == L'\0' || *v == L'-' || *end != L'\0' || max == 0)
        return Usage("--max needs a number above 0");
    options.maxRecords = max;
    return kBrowse;
}

// --register, --unregister or --is-registered NAME; answers the exit status.
int Registration(const std::wstring& command, const wchar_t* name)
{
    if (command == L"--register") {
        if (!ZRP_RegisterBrowserMachine(name)) {
            std::fprintf(stderr, "velto-browse: %s cannot be registered\n", ToUtf8(name).c_str());
            return 1;
        }
        return 0;
    }
    if (command == L"--unregister") {
        ZRP_UnregisterBrowserMachine(name);
        return 0;
    }
    return ZRP_IsRegisteredMachine(name) ? 0 : 1;
}

// Reads the arguments in order into options. Help, the version and the registration commands
// are carried out where they stand and end the program, as a bad argument does: answers its
// exit status then, else kBrowse.
int ParseArguments(int argc, wchar_t** argv, Options& options)
{
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto value = [&](const char* what) -> const wchar_t* {
            if (i + 1 >= argc) {
                Usage(what);
                return nullptr;
            }
            return argv[++i];
        };
        int exit = kBrowse;
        if (a == L"-h" || a == L"--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == L"-V" || a == L"--version") {
            std::puts("velto-browse " SKBROW_VERSION);
            return 0;
        } else if (a == L"-r" || a == L"--recursive") {
            options.recursive = true;
        } else if (a == L"-d" || a == L"--depth") {
            const wchar_t* v = value("--depth needs a number");
            exit = v ? ReadDepth(v, options) : 2;
        } else if (a == L"-m" || a == L"--max") {
            const wchar_t* v = value("--max needs a number");
            exit = v ? ReadMax(v, options) : 2;
        } else if (a == L"-a" || a == L"--all") {
            options.all = true;
        } else if (a == L"-f" || a == L"--force") {
            options.force = true;
        } else if (a == L"-j" || a == L"--json") {
            options.json = true;
        } else if (a == L"-q" || a == L"--quiet") {
            options.quiet = true;
        } else if (a == L"-w" || a == L"--watch") {
            options.watch = true;
        } else if (a == L"--interval") {
            const wchar_t* v = value("--interval needs milliseconds");
            wchar_t* end = nullptr;
            options.intervalMs = v ? std::wcstoul(v, &end, 10) : 0;
            if (v == nullptr || *v == L'\0' || *v == L'-' || *end != L'\0' || options.intervalMs == 0 ||
                options.intervalMs > 86400000)
                return v ? Usage("--interval needs milliseconds from 1 to 86400000") : 2;
        } else if (a == L"--record") {
            const wchar_t* v = value("--record needs a file name");
            if (v == nullptr)
                return 2;
            options.recordFile = v;
        } else if (a == L"--register" || a == L"--unregister" || a == L"--is-registered") {
            const wchar_t* name = value("a machine name is needed");
            return name ? Registration(a, name) : 2;
        } else if (a == L"--registered") {
            return Registered();
        } else if (!a.empty() && a[0] == L'-' && a != L"-") {
            return Usage("unknown option");
        } else if (pathGiven) {
            return Usage("only one path");
        } else {
            options.path = a;
            pathGiven = true;
        }
        if (exit != kBrowse)
            return exit;
    }
    return kBrowse;
}

// Lists (or walks) options.path; answers the exit status.
int Browse(const Options& options)
{
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
        std::fputs("velto-browse: the browser could not be created\n", stderr);
        return 1;
    }
    IVeltoBrowserEx2* ex = nullptr;
    HRESULT hr = browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&ex));
    if (SUCCEEDED(hr)) {
        Walker walker(ex, options);
        hr = walker.Walk(options.path, 0);
        walker.Finish();
        ex->Release();
    }
    browser->Release();
    if (FAILED(hr)) {
        std::fprintf(stderr, "velto-browse: %s: 0x%08lX %s\n", ToUtf8(options.path).c_str(),
                     static_cast<unsigned long>(hr), HresultText(hr));
        return 1;
    }
    return 0;
}

int Run(int argc, wchar_t** argv)
{
    Options options;
    const int exit = ParseArguments(argc, argv, options);
    if (exit != kBrowse)
        return exit;
    if (options.watch && !options.recordFile.empty())
        return Usage("--watch and --record go alone");
    if (!options.recordFile.empty())
        return RecordPlant(options.recordFile, options.path, options.depth, options.quiet);
    if (options.watch) {
        WatchOptions watch;
        watch.path = options.path;
        watch.json = options.json;
        watch.all = options.all;
        watch.intervalMs = static_cast<unsigned>(options.intervalMs);
        return Watch(watch);
    }
    return Browse(options);
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return 2;
    const int rc = Run(argc, argv);
    LocalFree(argv);
    std::fflush(stdout);
    return rc;
}
