#include "RecordNetwork.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <set>
#include <utility>
#include <vector>

#include "BrowseOutput.h"
#include "ErrorText.h"
#include "TextEncoding.h"
#include "examples/cpp/BrowsePaths.h"

namespace {

bool Walkable(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

std::wstring Folded(const std::wstring& text)
{
    std::wstring out(text);
    if (!out.empty())
        CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

std::wstring Bstr(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// The record as the client received it; frees the copy's strings and block.
RecordedRecord TakeRecord(BrowseRecord& rec)
{
    RecordedRecord r;
    r.fieldMask = rec.fieldMask;
    const std::uint32_t m = rec.fieldMask;
    if (m & BrowseFieldName)
        r.name = Bstr(rec.Name);
    if (m & BrowseFieldSeparator)
        for (wchar_t c : rec.Separator) {
            if (c == L'\0')
                break;
            r.separator.push_back(c);
        }
    r.number = m & BrowseFieldNumber ? rec.Number : 0;
    r.word1 = m & BrowseFieldWord1 ? rec.Word1 : 0;
    r.type = m & BrowseFieldType ? rec.Type : 0;
    if (m & BrowseFieldExtra)
        r.extra = Bstr(rec.Extra);
    r.word2 = m & BrowseFieldWord2 ? rec.Word2 : 0;
    r.word3 = m & BrowseFieldWord3 ? rec.Word3 : 0;
    r.quad1 = m & BrowseFieldQuad1 ? rec.Quad1 : 0;
    r.quad2 = m & BrowseFieldQuad2 ? rec.Quad2 : 0;
    r.quad3 = m & BrowseFieldQuad3 ? rec.Quad3 : 0;
    if (m & BrowseFieldText)
        r.text = Bstr(rec.Text);
    r.word4 = m & BrowseFieldWord4 ? rec.Word4 : 0;
    if ((m & BrowseFieldData) && rec.Data != nullptr)
        r.data.assign(rec.Data, rec.Data + rec.DataLength);
    SysFreeString(rec.Name);
    SysFreeString(rec.Extra);
    if (m & BrowseFieldText)
        SysFreeString(rec.Text);
    if (m & BrowseFieldData)
        CoTaskMemFree(rec.Data);
    std::memset(&rec, 0, sizeof rec);
    return r;
}

// "\\machine\process\rest": the machine and the process (unquoted) of a path; either may be empty.
void SplitPath(const std::wstring& path, std::wstring& machine, std::wstring& process)
{
    machine.clear();
    process.clear();
    if (path.compare(0, 2, L"\\\\") != 0)
        return;
    std::size_t i = path.find(L'\\', 2);
    machine = path.substr(2, i == std::wstring::npos ? std::wstring::npos : i - 2);
    if (i == std::wstring::npos)
        return;
    ++i;
    if (i < path.size() && path[i] == L'\'') {
        for (++i; i < path.size(); ++i) {
            if (path[i] == L'\'') {
                if (i + 1 < path.size() && path[i + 1] == L'\'') {
                    process += L'\'';
                    ++i;
                    continue;
                }
                break;
            }
            process += path[i];
        }
    } else {
        const std::size_t end = path.find_first_of(L"\\.", i);
        process = path.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
    }
}

class Recorder {
public:
    Recorder(IVeltoBrowserEx2* browser, int maxDepth, bool quiet)
        : browser_(browser),
          maxDepth_(maxDepth),
          quiet_(quiet)
    {
    }

    HRESULT Walk(const std::wstring& path, int depth, int kind)
    {
        visited_.insert(Folded(path));
        chain_.resize(static_cast<std::size_t>(depth));
        chain_.push_back(path);
        const HRESULT hr = browser_->BrowseEx(path.c_str(), false);
        current_ = path;
        ++paths_;
        std::vector<RecordedRecord> records;
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        while (SUCCEEDED(hr) && browser_->GetNextAll(BrowseFieldAll, &rec) == S_OK)
            records.push_back(TakeRecord(rec));
        if (SUCCEEDED(hr))
            MarkShownTypes(path, records);
        records_ += static_cast<unsigned>(records.size());
        Progress();
        Store(path, kind, hr, records);
        if (FAILED(hr))
            return hr;
        for (const RecordedRecord& r : records) {
            const std::wstring child = ChildPath(path, r);
            if (depth >= maxDepth_ || !(r.fieldMask & BrowseFieldType) || !Walkable(r.type) ||
                !visited_.insert(Folded(child)).second)
                continue;
            if (r.type >= BrowseTypeProcessManagerEntry && current_ != path)
                Restore(depth);
            const HRESULT childHr = Walk(child, depth + 1, r.name == child ? r.type : -1);
            if (FAILED(childHr)) {
                ++network_.failures;
                std::fprintf(stderr, "velto-browse: %s\n",
                             FailureLine(child, static_cast<std::uint32_t>(childHr)).c_str());
            }
        }
        return S_OK;
    }

    RecordedNetwork Take()
    {
        if (!quiet_)
            std::fprintf(stderr, "velto-browse: recorded %u paths, %u records, %u failed\n", paths_, records_,
                         network_.failures);
        return std::move(network_);
    }

private:
    static std::wstring ChildPath(const std::wstring& parent, const RecordedRecord& r)
    {
        if (!r.name.empty() && r.name[0] == L'\\')
            return r.name;
        if (parent == L"\\\\")
            return r.separator + r.name;
        return parent + r.separator + browsepaths::QuotedName(r.name);
    }

    // A record without its type bit still has a type, which decides whether GetNext shows it:
    // list the path again (the browser's short cut, no traffic) and give each record GetNext
    // shows a type it shows (8, which is never browsed), the others 0.
    void MarkShownTypes(const std::wstring& path, std::vector<RecordedRecord>& records)
    {
        bool untyped = false;
        for (const RecordedRecord& r : records)
            untyped = untyped || !(r.fieldMask & BrowseFieldType);
        if (!untyped || path == L"\\\\" || FAILED(browser_->BrowseEx(path.c_str(), false)))
            return;
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        std::size_t at = 0;
        while (browser_->GetNext(BrowseFieldAll, &rec) == S_OK) {
            const RecordedRecord shown = TakeRecord(rec);
            while (at < records.size() && (records[at].fieldMask != shown.fieldMask || records[at].name != shown.name))
                ++at;
            if (at == records.size())
                break;
            if (!(records[at].fieldMask & BrowseFieldType))
                records[at].type = 8;
            ++at;
        }
    }

    RecordedMachine& Machine(const std::wstring& name)
    {
        for (RecordedMachine& m : network_.machines)
            if (Folded(m.name) == Folded(name))
                return m;
        network_.machines.push_back(RecordedMachine{name, false, 0, {}});
        return network_.machines.back();
    }

    static RecordedProcess& Process(RecordedMachine& m, const std::wstring& name)
    {
        for (RecordedProcess& p : m.processes)
            if (Folded(p.name) == Folded(name))
                return p;
        m.processes.push_back(RecordedProcess{name, {}, {}});
        return m.processes.back();
    }

    // What the browse of path answered, by the kind of record that led to it (-1: none).
    void Store(const std::wstring& path, int kind, HRESULT hr, std::vector<RecordedRecord>& records)
    {
        if (path == L"\\\\") {
            network_.rootListed = SUCCEEDED(hr);
            for (const RecordedRecord& r : records) {
                RecordedRootEntry e;
                e.name = r.name;
                if (r.extra.compare(0, 2, L"0=") == 0)
                    e.flags = static_cast<std::uint32_t>(std::wcstoul(r.extra.c_str() + 2, nullptr, 10));
                e.registered = ZRP_IsRegisteredMachine(r.name.c_str());
                network_.root.push_back(e);
            }
            return;
        }
        std::wstring machine, process;
        SplitPath(path, machine, process);
        if (machine.empty())
            return;
        if (kind == BrowseTypeMachine || process.empty()) {
            RecordedMachine& m = Machine(machine);
            m.listed = SUCCEEDED(hr);
            m.failure = SUCCEEDED(hr) ? 0 : static_cast<std::uint32_t>(hr);
            // The processes in the order of the listing; those met before it, in listings only, after them.
            std::vector<RecordedProcess> before = std::move(m.processes);
            m.processes.clear();
            for (const RecordedRecord& r : records)
                Process(m, r.name).services.push_back(RecordedService{r.type, {}});
            for (RecordedProcess& p : before) {
                RecordedProcess& now = Process(m, p.name);
                for (RecordedListing& l : p.listings)
                    now.listings.push_back(std::move(l));
            }
            return;
        }
        // Failures of the connection's own (0x8ABC....) and "no such path" are what any
        // network without the listing answers; a service's other statuses are kept.
        const std::uint32_t code = static_cast<std::uint32_t>(hr);
        if (FAILED(hr) && ((code & 0xFFFF0000u) == 0x8ABC0000u || code == 0x80070002u))
            return;
        RecordedListing l;
        l.path = path;
        l.items = kind >= BrowseTypeItemBrowserFirst && kind <= BrowseTypeItemBrowserLast;
        l.status = FAILED(hr) ? static_cast<std::int32_t>(hr) : 0;
        l.records = records;
        Process(Machine(machine), process).listings.push_back(std::move(l));
    }

    void Restore(int depth)
    {
        for (int i = 0; i <= depth; ++i)
            browser_->BrowseEx(chain_[static_cast<std::size_t>(i)].c_str(), false);
        current_ = chain_[static_cast<std::size_t>(depth)];
    }

    void Progress()
    {
        if (quiet_)
            return;
        const DWORD now = GetTickCount();
        if (now - lastProgress_ >= 1000) {
            lastProgress_ = now;
            std::fprintf(stderr, "velto-browse: recording: %u paths, %u records...\n", paths_, records_);
        }
    }

    IVeltoBrowserEx2* browser_;
    const int maxDepth_;
    const bool quiet_;
    RecordedNetwork network_;
    std::set<std::wstring> visited_;
    std::vector<std::wstring> chain_;
    std::wstring current_;
    unsigned paths_ = 0, records_ = 0;
    DWORD lastProgress_ = GetTickCount();
};

}  // namespace

RecordedNetwork RecordNetwork(IVeltoBrowserEx2* browser, const std::wstring& start, int maxDepth, bool quiet,
                              HRESULT& hr)
{
    Recorder recorder(browser, maxDepth, quiet);
    hr = recorder.Walk(start, 0, -1);
    return recorder.Take();
}
