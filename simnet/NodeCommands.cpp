#include "simnet/NodeCommands.h"

#include "simnet/AsciiNoCase.h"
#include "simnet/ListingCommands.h"
#include "simnet/SimMachine.h"
#include "simnet/SimService.h"

#include "platform/transport/Utf8Conversion.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace simnet {

namespace {

struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char kHelp[] =
    "ok commands: stop|start machine M | stop|start directory M | stop|start service M P S | "
    "silent|refuse|stall|cut M P S on|off | slow M P S MS | drop M P S | garbage M P S | "
    "notice M P S 21|23 PATH | add record M P S PATH KEY=VALUE... | remove record M P S PATH NAME | "
    "change record M P S PATH NAME KEY=VALUE... | set listing M P S PATH status=N | counters | requests | quit";

std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    if (!transport::Utf8ToWide(utf8, out))
        throw CommandError("a name is not UTF-8");
    return out;
}

// Splits at blanks into at most max words; whatever follows goes to rest as one piece, with inner
// blanks kept and trailing ones cut. With max 5, "notice M P PROCESS 21 a b " gives five words and
// the rest "a b". rest is left untouched when there is no further text.
std::vector<std::string> Words(const std::string& line, std::size_t max, std::string* rest)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        if (words.size() == max) {
            std::size_t end = line.find_last_not_of(" \t");
            *rest = line.substr(i, end + 1 - i);
            break;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool OnOff(const std::string& word)
{
    if (SameAsciiNoCase(word, "on"))
        return true;
    if (SameAsciiNoCase(word, "off"))
        return false;
    throw CommandError("expected on or off, not '" + word + "'");
}

long long Number(const std::string& word, long long max)
{
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    // end stops at the first character that is not part of the number, so "12x" is refused. An
    // overflowing number comes back as LLONG_MAX, which is above the limits used here.
    if (word.empty() || *end != '\0' || v < 0 || v > max)
        throw CommandError("expected a number from 0 to " + std::to_string(max) + ", not '" + word + "'");
    return v;
}

// n counts the verb too, so the message names n - 1. It has to run before w is indexed up to n.
void Arity(const std::vector<std::string>& w, std::size_t n)
{
    if (w.size() != n)
        throw CommandError("'" + w[0] + "' takes " + std::to_string(n - 1) + " words");
}

// One command: its words (w[0] the verb; at most five, the rest of the line in rest) and what it
// acts on.
struct CommandLine {
    const std::string& line;
    const std::vector<std::string>& w;
    const std::string& rest;
    Node& node;
    const PlantServices& services;
    bool& quit;

    bool Is(const char* name) const { return SameAsciiNoCase(w[0], name); }
    // The service named by the three words from `at` on: machine, process, service.
    SimService& Service(std::size_t at) const
    {
        return services.Service(Wide(w[at]), Wide(w[at + 1]), Wide(w[at + 2]));
    }
};

std::string Help(const CommandLine&) { return kHelp; }

std::string Quit(const CommandLine& c)
{
    c.quit = true;
    return "ok quit";
}

std::string Requests(const CommandLine& c)
{
    Arity(c.w, 1);
    const Node::RequestCounts counts = c.node.Requests();
    return "ok requests legacy " + std::to_string(counts.legacy) + " xt " + std::to_string(counts.xt);
}

std::string Counters(const CommandLine& c)
{
    Arity(c.w, 1);
    std::ostringstream out;
    out << "ok";
    for (SimMachine* m : c.node.Machines())
        for (const auto& s : m->Services())
            out << ' ' << m->Name() << '/' << s->Spec().process << '/' << s->Spec().service << '='
                << s->MessagesReceived();
    return out.str();
}

// "stop" and "start" of a machine, a directory or a service.
std::string StopOrStart(const CommandLine& c)
{
    const std::vector<std::string>& w = c.w;
    const std::string& verb = w[0];
    if (w.size() < 3)
        throw CommandError("'" + verb + "' takes machine, directory or service and names");
    const bool start = c.Is("start");
    const std::string& what = w[1];
    if (SameAsciiNoCase(what, "machine")) {
        Arity(w, 3);
        SimMachine& m = c.services.Machine(Wide(w[2]));
        start ? m.Start() : m.Stop();
    } else if (SameAsciiNoCase(what, "directory")) {
        Arity(w, 3);
        ServiceDirectory& d = c.services.Machine(Wide(w[2])).Directory();
        start ? d.Start() : d.Stop();
    } else if (SameAsciiNoCase(what, "service")) {
        Arity(w, 5);
        SimService& s = c.Service(2);
        start ? s.Start() : s.Stop();
    } else {
        throw CommandError("'" + verb + "' takes machine, directory or service, not '" + what + "'");
    }
    return "ok " + verb + " " + what;
}

// A fault a service keeps until it is switched off: "silent M P S on|off" and the like.
template <void (SimService::*Set)(bool)>
std::string Switch(const CommandLine& c)
{
    Arity(c.w, 5);
    const bool on = OnOff(c.w[4]);
    (c.Service(1).*Set)(on);
    return "ok " + c.w[0] + (on ? " on" : " off");
}

std::string Slow(const CommandLine& c)
{
    Arity(c.w, 5);
    const long long ms = Number(c.w[4], 3600 * 1000);
    c.Service(1).SetDelay(std::chrono::milliseconds(ms));
    return "ok slow " + std::to_string(ms);
}

std::string Drop(const CommandLine& c)
{
    Arity(c.w, 4);
    c.Service(1).DropConnections();
    return "ok drop";
}

std::string Garbage(const CommandLine& c)
{
    Arity(c.w, 4);
    // Bytes no frame begins with: the client's framing must refuse them and drop the link.
    const Bytes junk(16, 0xFF);
    return "ok garbage " + std::to_string(c.Service(1).SendRaw(junk));
}

std::string Notice(const CommandLine& c)
{
    const std::vector<std::string>& w = c.w;
    if (w.size() != 5 || c.rest.empty())
        throw CommandError("'notice' takes machine, process, service, 21 or 23, and a path");
    const long long type = Number(w[4], 255);
    if (type != 21 && type != 23)
        throw CommandError("a change notice is 21 or 23");
    const std::wstring machine = Wide(w[1]), process = Wide(w[2]);
    const bool manager = SameAsciiNoCase(w[3], "PROCESS");
    if (!manager && !SameAsciiNoCase(w[3], "ZEZIRIVADI_BROWSER"))
        throw CommandError("change notices come from PROCESS or ZEZIRIVADI_BROWSER");
    const std::size_t reached =
        manager
            ? c.services.Process(machine, process).SendChangeNotice(static_cast<std::uint8_t>(type), Wide(c.rest))
            : c.services.ItemBrowser(machine, process).SendChangeNotice(static_cast<std::uint8_t>(type), Wide(c.rest));
    return "ok notice " + std::to_string(reached);
}

std::string EditListing(const CommandLine& c) { return ExecuteListingCommand(c.line, c.services); }

// The commands by their verb (compared ignoring ASCII case); a new command is one entry.
struct Command {
    const char* verb;
    std::string (*run)(const CommandLine& c);
};

const Command kCommands[] = {
    {"help", Help},
    {"quit", Quit},
    {"requests", Requests},
    {"counters", Counters},
    {"stop", StopOrStart},
    {"start", StopOrStart},
    {"silent", Switch<&SimService::SetSilent>},
    {"refuse", Switch<&SimService::SetRefuse>},
    {"stall", Switch<&SimService::SetStalled>},
    {"cut", Switch<&SimService::SetCutReplies>},
    {"slow", Slow},
    {"drop", Drop},
    {"garbage", Garbage},
    {"notice", Notice},
    {"add", EditListing},
    {"remove", EditListing},
    {"change", EditListing},
    {"set", EditListing},
};

}  // namespace

NodeCommands::NodeCommands(Node& node, const PlantServices& services)
    : node_(node),
      services_(services)
{
}

std::string NodeCommands::Execute(const std::string& raw)
{
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    std::string rest;
    std::vector<std::string> w = Words(line, 5, &rest);
    if (w.empty() || w[0][0] == '#')
        return std::string();
    try {
        const CommandLine command{line, w, rest, node_, services_, quit_};
        for (const Command& c : kCommands) {
            if (command.Is(c.verb))
                return c.run(command);
        }
        return "error: unknown command '" + w[0] + "' (try help)";
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace simnet
