#include "simnet/ListingCommands.h"

#include "simnet/AsciiNoCase.h"
#include "simnet/FoldCase.h"
#include "simnet/PlantParser.h"
#include "simnet/SimMachine.h"

#include "platform/transport/Utf8Conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace simnet {

namespace {

std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    if (!transport::Utf8ToWide(utf8, out))
        throw std::invalid_argument("a name is not UTF-8");
    return out;
}

std::string Narrow(const std::wstring& text) { return transport::WideToUtf8(text); }

// The listing a command acts on: its table, the notice its service sends and how a new one answers.
struct Target {
    ListingTable* table = nullptr;
    BrowseService* service = nullptr;
    std::uint8_t notice = 0;
    std::uint8_t replyType = 0;
    std::wstring path;
};

// A command line split into its words; `quiet` taken off the end.
struct ListingCommand {
    std::vector<PlantWord> words;
    bool quiet = false;

    const std::string& Word(std::size_t i, const char* what) const
    {
        if (i >= words.size() || words[i].keyed)
            throw std::invalid_argument("'" + words[0].value + " " + words[1].value + "' needs " + what);
        return words[i].value;
    }

    // Words 2 to 5: machine, process, service and the listing's path.
    Target Find(const PlantServices& services) const
    {
        const std::wstring machine = Wide(Word(2, "a machine")), process = Wide(Word(3, "a process"));
        const std::string& service = Word(4, "a service");
        Target t;
        t.path = Wide(Word(5, "a listing path"));
        services.Machine(machine);  // an unknown machine is named as such
        if (SameAsciiNoCase(service, "PROCESS")) {
            ProcessService& s = services.Process(machine, process);
            t = {&s.Listings(), &s, 21, 17, t.path};
        } else if (SameAsciiNoCase(service, "ZEZIRIVADI_BROWSER")) {
            ItemBrowserService& s = services.ItemBrowser(machine, process);
            t = {&s.Listings(), &s, 23, 19, t.path};
        } else {
            throw std::invalid_argument("listings belong to PROCESS or ZEZIRIVADI_BROWSER, not '" + service + "'");
        }
        return t;
    }
};

// The index of the record called `name` (its full name, or its name below the listing's path),
// compared without case.
std::size_t RecordIndex(const Listing& listing, const std::wstring& name)
{
    const std::wstring wanted = FoldCase(name), below = FoldCase(listing.path + L"\\" + name);
    for (std::size_t i = 0; i < listing.records.size(); ++i) {
        const std::wstring have = FoldCase(listing.records[i].name);
        if (have == wanted || have == below)
            return i;
    }
    throw std::out_of_range("no record '" + Narrow(name) + "' in " + Narrow(listing.path));
}

// A listing's status: a negative decimal or any 32-bit pattern (0x80004005), as in a plant.
std::int32_t Status(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const bool hex = text.find("0x") == 0 || text.find("0X") == 0;
    const long long v = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < -2147483648LL || v > 0xFFFFFFFFLL)
        throw std::invalid_argument("status is a 32-bit number, not '" + text + "'");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::string Records(const Listing& l) { return " (" + std::to_string(l.records.size()) + " records)"; }

// " notice N" with the clients the notice reached, or " quiet".
std::string Announce(const ListingCommand& c, const Target& t)
{
    if (c.quiet)
        return " quiet";
    return " notice " + std::to_string(t.service->SendChangeNotice(t.notice, t.path));
}

std::string AddRecord(const ListingCommand& c, const Target& t)
{
    PlantRecord record;
    ApplyRecordFields(c.words, 6, record);
    if (c.words.size() <= 6)
        throw std::invalid_argument("'add record' needs the record's KEY=VALUE fields");
    std::string what;
    t.table->Change(t.path, t.replyType, [&](Listing& l) {
        l.records.push_back(record);
        what = "ok added " + Narrow(record.name) + " to " + Narrow(l.path) + Records(l);
    });
    return what + Announce(c, t);
}

std::string RemoveRecord(const ListingCommand& c, const Target& t)
{
    const std::wstring name = Wide(c.Word(6, "a record name"));
    if (c.words.size() > 7)
        throw std::invalid_argument("'remove record' takes machine, process, service, path and name");
    std::string what;
    t.table->Change(t.path, 0, [&](Listing& l) {
        const std::size_t i = RecordIndex(l, name);
        what = "ok removed " + Narrow(l.records[i].name) + " from " + Narrow(l.path);
        l.records.erase(l.records.begin() + static_cast<std::ptrdiff_t>(i));
        what += Records(l);
    });
    return what + Announce(c, t);
}

std::string ChangeRecord(const ListingCommand& c, const Target& t)
{
    const std::wstring name = Wide(c.Word(6, "a record name"));
    if (c.words.size() <= 7)
        throw std::invalid_argument("'change record' needs the KEY=VALUE fields that change");
    std::string what;
    t.table->Change(t.path, 0, [&](Listing& l) {
        const std::size_t i = RecordIndex(l, name);
        ApplyRecordFields(c.words, 7, l.records[i]);
        what = "ok changed " + Narrow(l.records[i].name) + " in " + Narrow(l.path) + ":";
        for (std::size_t k = 7; k < c.words.size(); ++k)
            what += " " + c.words[k].key;
    });
    return what + Announce(c, t);
}

std::string SetListing(const ListingCommand& c, const Target& t)
{
    if (c.words.size() <= 6)
        throw std::invalid_argument("'set listing' needs status=N");
    std::int32_t status = 0;
    for (std::size_t i = 6; i < c.words.size(); ++i) {
        if (!c.words[i].keyed || c.words[i].key != "status")
            throw std::invalid_argument("'set listing' takes status=N, not '" + c.words[i].value + "'");
        status = Status(c.words[i].value);
    }
    std::string what;
    t.table->Change(t.path, 0, [&](Listing& l) {
        l.status = status;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
        what = "ok set " + Narrow(l.path) + " status " + hex;
    });
    return what + Announce(c, t);
}

}  // namespace

std::string ExecuteListingCommand(const std::string& line, const PlantServices& services)
{
    ListingCommand c;
    c.words = SplitPlantWords(line);
    if (c.words.size() >= 2 && !c.words.back().keyed && c.words.back().value == "quiet") {
        c.quiet = true;
        c.words.pop_back();
    }
    if (c.words.size() < 2 || c.words[1].keyed)
        throw std::invalid_argument("'" + c.words[0].value + "' takes record or listing");
    const std::string& verb = c.words[0].value;
    const std::string& what = c.words[1].value;
    const bool record = SameAsciiNoCase(what, "record");
    const bool listing = SameAsciiNoCase(what, "listing");
    if (SameAsciiNoCase(verb, "set") ? !listing : !record)
        throw std::invalid_argument("'" + verb + "' takes " + (SameAsciiNoCase(verb, "set") ? "listing" : "record") +
                                    ", not '" + what + "'");
    const Target t = c.Find(services);
    if (SameAsciiNoCase(verb, "add"))
        return AddRecord(c, t);
    if (SameAsciiNoCase(verb, "remove"))
        return RemoveRecord(c, t);
    if (SameAsciiNoCase(verb, "change"))
        return ChangeRecord(c, t);
    return SetListing(c, t);
}

}  // namespace simnet
