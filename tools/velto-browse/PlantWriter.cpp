#include "PlantWriter.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "BrowseOutput.h"
#include "TextEncoding.h"

namespace {

std::wstring Folded(const std::wstring& text)
{
    std::wstring out(text);
    if (!out.empty())
        CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

bool Same(const std::wstring& a, const std::wstring& b) { return Folded(a) == Folded(b); }

// A value in double quotes, inner quotes doubled: the plant reader reads it back exactly.
std::string Value(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

bool OneLine(const std::wstring& text) { return text.find_first_of(L"\r\n") == std::wstring::npos; }

std::string Hex32(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string RecordLine(const RecordedRecord& r)
{
    const std::uint32_t m = r.fieldMask;
    std::string line = "record";
    auto number = [&](const char* key, unsigned long long v) {
        line += std::string(" ") + key + "=" + std::to_string(v);
    };
    auto text = [&](const char* key, const std::wstring& v) { line += std::string(" ") + key + "=" + Value(v); };
    if ((m & BrowseFieldType) || r.type != 0)
        number("type", r.type);
    if (m & BrowseFieldName)
        text("name", r.name);
    if (m & BrowseFieldSeparator)
        text("sep", r.separator);
    if (m & BrowseFieldNumber)
        number("number", r.number);
    if (m & BrowseFieldWord1)
        number("word1", r.word1);
    if (m & BrowseFieldExtra)
        text("extra", r.extra);
    if (m & BrowseFieldWord2)
        number("word2", r.word2);
    if (m & BrowseFieldWord3)
        number("word3", r.word3);
    if (m & BrowseFieldQuad1)
        number("quad1", r.quad1);
    if (m & BrowseFieldQuad2)
        number("quad2", r.quad2);
    if (m & BrowseFieldQuad3)
        number("quad3", r.quad3);
    if (m & BrowseFieldText)
        text("text", r.text);
    if (m & BrowseFieldWord4)
        number("word4", r.word4);
    if (m & BrowseFieldData) {
        line += " data=";
        char byte[4];
        for (std::uint8_t b : r.data) {
            std::snprintf(byte, sizeof byte, "%02x", b);
            line += byte;
        }
    }
    // The keys above set their bits; bits without a key (0x0100) or a mask of none come from mask=.
    const std::uint32_t derived = (m & 0x7EFFu) | (r.type != 0 ? static_cast<std::uint32_t>(BrowseFieldType) : 0u);
    if (derived != m || m == 0)
        line += " mask=" + Hex32(m);
    return line;
}

// The service names of a process, from the kinds its machine's listing showed: that listing
// names only PROCESS, MARLOCK and AlarmServer. Any other is the item browser when the process
// answered item listings, the class-ads service for the local machine's VeltoClassifieds, and
// a name of its own otherwise.
std::vector<std::wstring> ServiceNames(const RecordedProcess& p, bool local, bool& classAds)
{
    bool items = false, lists = false;
    for (const RecordedListing& l : p.listings)
        (l.items ? items : lists) = true;
    std::vector<std::wstring> names;
    bool haveItems = false, haveManager = false;
    int other = 0;
    for (const RecordedService& s : p.services) {
        switch (s.type) {
        case BrowseTypeProcessManager:
            names.push_back(L"PROCESS");
            haveManager = true;
            break;
        case BrowseTypeMarlock:
            names.push_back(L"MARLOCK");
            break;
        case BrowseTypeAlarmServer:
            names.push_back(L"AlarmServer");
            break;
        default:
            if (local && !classAds && Same(p.name, L"VeltoClassifieds")) {
                names.push_back(L"CLASSADS");
                classAds = true;
            } else if (items && !haveItems) {
                names.push_back(L"ZEZIRIVADI_BROWSER");
                haveItems = true;
            } else {
                names.push_back(L"SERVICE" + std::to_wstring(++other));
            }
        }
    }
    // Listings reached through a kind of record with no service shown for them still need one.
    if (lists && !haveManager)
        names.push_back(L"PROCESS");
    if (items && !haveItems)
        names.push_back(L"ZEZIRIVADI_BROWSER");
    return names;
}

void WriteListing(std::string& out, const RecordedListing& l)
{
    out += (l.items ? "items " : "listing ") + Value(l.path);
    if (l.status != 0)
        out += " status=" + Hex32(static_cast<std::uint32_t>(l.status));
    if (l.records.size() > 1000)
        out += " chunk=1000";
    out += "\n";
    for (const RecordedRecord& r : l.records) {
        if (OneLine(r.name) && OneLine(r.extra) && OneLine(r.text) && OneLine(r.separator)) {
            out += RecordLine(r) + "\n";
        } else {
            out += "# left out: a record whose strings hold a line break, which a plant line cannot\n";
        }
    }
}

// The part of "\\machine\rest" from the backslash after the machine.
std::wstring BelowMachine(const std::wstring& path)
{
    const std::size_t slash = path.find(L'\\', 2);
    return slash == std::wstring::npos ? std::wstring() : Folded(path.substr(slash));
}

// This computer's own name reaches the plant's local machine: what was listed under that name
// moves to the local machine, unless the local machine has the same listing.
void MergeHost(std::vector<RecordedMachine>& machines, const std::wstring& host)
{
    RecordedMachine* hostMachine = nullptr;
    RecordedMachine* local = nullptr;
    for (RecordedMachine& m : machines) {
        if (Same(m.name, host))
            hostMachine = &m;
    }
    if (hostMachine == nullptr || !hostMachine->listed)
        return;
    for (RecordedMachine& m : machines) {
        if (&m == hostMachine || !m.listed || m.processes.size() != hostMachine->processes.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < m.processes.size() && same; ++i)
            same = Same(m.processes[i].name, hostMachine->processes[i].name) &&
                   m.processes[i].services.size() == hostMachine->processes[i].services.size();
        if (same) {
            local = &m;
            break;
        }
    }
    if (local == nullptr)
        return;
    for (RecordedProcess& hp : hostMachine->processes) {
        for (RecordedProcess& lp : local->processes) {
            if (!Same(lp.name, hp.name))
                continue;
            for (RecordedListing& l : hp.listings) {
                bool known = false;
                for (const RecordedListing& have : lp.listings)
                    known = known || (have.items == l.items && BelowMachine(have.path) == BelowMachine(l.path));
                if (!known)
                    lp.listings.push_back(std::move(l));
            }
        }
    }
    hostMachine->name.clear();  // not written
}

}  // namespace

std::string PlantText(const RecordedNetwork& recorded)
{
    std::vector<RecordedMachine> machines = recorded.machines;
    const std::wstring host = recorded.rootListed && !recorded.root.empty() ? recorded.root[0].name : std::wstring();
    if (!host.empty())
        MergeHost(machines, host);
    // The local machine: the one this computer's name reached, else the one running VeltoClassifieds.
    const RecordedMachine* local = nullptr;
    for (const RecordedMachine& m : machines) {
        for (const RecordedProcess& p : m.processes)
            if (m.listed && !m.name.empty() && Same(p.name, L"VeltoClassifieds") && local == nullptr)
                local = &m;
    }

    std::string out = "# A recording of a Velto network by velto-browse --record: velto-node --plant serves it.\n"
                      "# What the browser does not show is written as the plant format's defaults: both\n"
                      "# protocols (protocols are not recorded: a service offered over one only is written\n"
                      "# as one of both), version 2, one reply per 1000 records, each process answering its\n"
                      "# own resolutions, and names of their own for services shown without one.\n";
    if (recorded.rootListed) {
        out += "\n# The machines of the root, in order (this computer, " + ToUtf8(host) + ", comes first by itself).\n";
        for (std::size_t i = 0; i < recorded.root.size(); ++i) {
            const RecordedRootEntry& e = recorded.root[i];
            // This computer comes first whether or not it is advertised; flags show that it was.
            if (i == 0 && e.flags == 0)
                continue;
            if (e.registered) {
                out += "# " + ToUtf8(e.name) + " is a registered machine of the recording computer\n";
                continue;
            }
            out += "advertise " + Value(e.name) + " flags=" + Hex32(e.flags & ~0x8u);
            if (e.flags & 0x8u)  // details were advertised; the browser shows neither name nor id
                out += " detail=" + Value(e.name) + " id={00000000-0000-0000-0000-000000000000}";
            out += "\n";
        }
    }
    for (const RecordedMachine& m : machines) {
        if (m.name.empty())
            continue;
        if (!m.listed && m.processes.empty()) {
            out += "\n# " + ToUtf8(m.name) + " did not answer (" + Hex32(m.failure) + "): no machine plays it\n";
            continue;
        }
        const bool isLocal = &m == local;
        out += "\nmachine " + Value(m.name) + (isLocal ? " local" : "") + "\n";
        if (!m.listed)
            out += "# its services were not listed (" + Hex32(m.failure) + ")\n";
        bool classAds = false;
        for (const RecordedProcess& p : m.processes) {
            out += "process " + Value(p.name) + "\n";
            for (const std::wstring& s : ServiceNames(p, isLocal, classAds))
                out += "service " + Value(s) + "\n";
            for (const RecordedListing& l : p.listings)
                WriteListing(out, l);
        }
    }
    return out;
}

bool WriteFileInPlace(const std::wstring& path, const std::string& text, std::string& problem)
{
    const std::wstring temporary = path + L".part";
    struct File {
        HANDLE h;
        ~File()
        {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    } file{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) {
        problem = "cannot create " + ToUtf8(temporary);
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file.h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file.h);
    CloseHandle(file.h);
    file.h = INVALID_HANDLE_VALUE;
    if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        problem = "cannot write " + ToUtf8(path);
        return false;
    }
    return true;
}
