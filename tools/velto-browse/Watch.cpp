#include "Watch.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "BrowseOutput.h"
#include "ErrorText.h"
#include "OwnedEvent.h"
#include "TextEncoding.h"
#include "WatchStop.h"
#include "browser/VeltoBrowser.h"
#include "examples/cpp/BrowsePaths.h"
#include "tools/common/ChangeCallback.h"
#include "tools/common/JsonText.h"

namespace {

using toolcommon::JsonQuoted;

void Out(const std::string& line) { WatchStop::PrintLine(line); }

// One record of a listing as the watcher compares it.
struct Seen {
    std::string name;                                       // UTF-8, the record's key
    std::string row;                                        // its text row
    std::vector<std::pair<std::string, std::string>> json;  // fields as -j writes them
    std::vector<std::pair<std::string, std::string>> text;  // fields as a text row writes them
};

using Listing = std::vector<Seen>;

std::wstring Bstr(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

std::wstring ChildPath(const std::wstring& parent, const BrowseRecord& rec)
{
    const std::wstring name = Bstr(rec.Name);
    if (!name.empty() && name[0] == L'\\')
        return name;
    std::wstring sep;
    for (wchar_t c : rec.Separator) {
        if (c == L'\0')
            break;
        sep.push_back(c);
    }
    // Below a machine a name is quoted as the walk prints it (root records carry bare names).
    return parent == L"\\\\" ? sep + name : parent + sep + browsepaths::QuotedName(name);
}

class Watcher {
public:
    Watcher(IVeltoBrowserEx2* browser, const WatchOptions& options)
        : browser_(browser),
          options_(options),
          path_(ToUtf8(options.path))
    {
    }

    // Browses the path; answers its HRESULT and, on success, the listing.
    HRESULT Read(Listing& out)
    {
        const HRESULT hr = browser_->BrowseEx(options_.path.c_str(), true);
        out.clear();
        if (FAILED(hr))
            return hr;
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        std::map<std::string, unsigned> uses;
        for (;;) {
            const HRESULT next =
                options_.all ? browser_->GetNextAll(BrowseFieldAll, &rec) : browser_->GetNext(BrowseFieldAll, &rec);
            if (next != S_OK)
                break;
            Seen s;
            s.name = ToUtf8(Bstr(rec.Name));
            // A second record of the same name is told apart by its place among them.
            if (const unsigned n = uses[s.name]++)
                s.name += "#" + std::to_string(n + 1);
            s.row = FormatRecordText(ChildPath(options_.path, rec), rec, false);
            s.json = RecordFields(rec, true);
            s.text = RecordFields(rec, false);
            SysFreeString(rec.Name);
            SysFreeString(rec.Extra);
            if (rec.fieldMask & BrowseFieldText)
                SysFreeString(rec.Text);
            if (rec.fieldMask & BrowseFieldData)
                CoTaskMemFree(rec.Data);
            std::memset(&rec, 0, sizeof rec);
            out.push_back(std::move(s));
        }
        return S_OK;
    }

    // Prints what differs from before to now: removed, then changed, then added, each in listing order.
    void PrintDifference(const Listing& before, const Listing& now)
    {
        std::map<std::string, const Seen*> old, fresh;
        for (const Seen& s : before)
            old[s.name] = &s;
        for (const Seen& s : now)
            fresh[s.name] = &s;
        for (const Seen& s : before)
            if (fresh.find(s.name) == fresh.end())
                Print("removed", s, nullptr);
        for (const Seen& s : now) {
            auto it = old.find(s.name);
            if (it != old.end() && it->second->json != s.json)
                Print("changed", s, it->second);
        }
        for (const Seen& s : now)
            if (old.find(s.name) == old.end())
                Print("added", s, nullptr);
    }

    void Lost(HRESULT hr)
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        const std::string text = ErrorText(static_cast<std::uint32_t>(hr));
        if (options_.json)
            Out("{\"change\":\"lost\",\"path\":" + JsonQuoted(path_) + ",\"status\":\"" + code +
                "\",\"text\":" + JsonQuoted(text) + "}");
        else
            Out("lost " + path_ + " " + code + " " + text);
    }

    void Back() { Out(options_.json ? "{\"change\":\"back\",\"path\":" + JsonQuoted(path_) + "}" : "back " + path_); }

private:
    // One line of a change; `was` is the record before a change.
    void Print(const char* change, const Seen& s, const Seen* was)
    {
        if (options_.json) {
            std::string obj = std::string("{\"change\":\"") + change + "\",\"path\":" + JsonQuoted(path_) +
                              ",\"name\":" + JsonQuoted(s.name);
            for (const auto& f : s.json)
                if (f.first != "name" && (was == nullptr || !Has(was->json, f)))
                    obj += ",\"" + f.first + "\":" + f.second;
            if (was != nullptr)
                for (const auto& f : was->json)
                    if (!HasKey(s.json, f.first))
                        obj += ",\"" + f.first + "\":null";  // a field the record no longer has
            Out(obj + "}");
            return;
        }
        if (was == nullptr) {
            Out((change[0] == 'a' ? "+ " : "- ") + s.row);
            return;
        }
        std::string line = "~ " + s.name;
        for (const auto& f : s.text)
            if (!Has(was->text, f))
                line += " " + f.first + "=" + f.second;
        for (const auto& f : was->text)
            if (!HasKey(s.text, f.first))
                line += " -" + f.first;
        Out(line);
    }

    static bool Has(const std::vector<std::pair<std::string, std::string>>& fields,
                    const std::pair<std::string, std::string>& f)
    {
        for (const auto& g : fields)
            if (g == f)
                return true;
        return false;
    }
    static bool HasKey(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& key)
    {
        for (const auto& g : fields)
            if (g.first == key)
                return true;
        return false;
    }

    IVeltoBrowserEx2* browser_;
    const WatchOptions& options_;
    const std::string path_;
};

const char* const kHresultPrefix = "velto-browse: ";

int WatchWith(IVeltoBrowserEx2* browser, const WatchOptions& options, HANDLE stop, HANDLE changed)
{
    Watcher watcher(browser, options);
    Listing seen;
    const HRESULT first = watcher.Read(seen);
    if (FAILED(first)) {
        std::fprintf(stderr, "%s%s\n", kHresultPrefix,
                     FailureLine(options.path, static_cast<std::uint32_t>(first)).c_str());
        return 1;
    }
    watcher.PrintDifference(Listing(), seen);
    std::fprintf(stderr, "%swatching %s\n", kHresultPrefix, ToUtf8(options.path).c_str());
    bool lost = false;
    const HANDLE waits[2] = {stop, changed};
    for (;;) {
        const DWORD timeout = lost ? options.retryMs : (options.intervalMs ? options.intervalMs : INFINITE);
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeout);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            return 0;
        Listing now;
        const HRESULT hr = watcher.Read(now);
        if (FAILED(hr)) {
            if (!lost)
                watcher.Lost(hr);
            lost = true;
            continue;
        }
        if (lost)
            watcher.Back();
        lost = false;
        watcher.PrintDifference(seen, now);
        seen = std::move(now);
    }
}

}  // namespace

int Watch(const WatchOptions& options)
{
    const WatchStop stop;
    OwnedEvent changed;
    // OnServerChanged comes on a protocol library thread, with a browse possibly under way on the
    // watcher's thread: it only sets the auto-reset event, which the watcher waits on. Notices
    // that arrive while a browse runs leave one wake-up pending, so a storm of them costs one
    // browse in flight and one queued.
    toolcommon::ChangeCallback signal([event = changed.Get()] { SetEvent(event); });
    IVeltoBrowser* browser = nullptr;
    int rc = 1;
    if (NewVeltoBrowser(nullptr, static_cast<IUnknown*>(&signal), &browser) && browser != nullptr) {
        IVeltoBrowserEx2* ex = nullptr;
        if (SUCCEEDED(browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&ex)))) {
            rc = WatchWith(ex, options, stop.Event(), changed.Get());
            ex->Release();
        }
        browser->Release();  // returns once the browser, and its hold on the signal, are gone
    } else {
        std::fputs("velto-browse: the browser could not be created\n", stderr);
    }
    return rc;
}
