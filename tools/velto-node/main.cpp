// velto-node: plays the machines of a plant, writes the network map that leads clients to them,
// says where they listen, and runs until stopped.
//
//   velto-node [--plant FILE | --scale-plant] [--map FILE] [--listen ADDR] [--master NAME]...
//              [--duration SECONDS] [--print-plant]
//
// Machines listen on their plant's address=, else on --listen, else on 127.0.0.1.
// The map goes to --map, else to the file VELTO_NETWORK_MAP names. Without --duration the node
// runs until its standard input ends, "quit" is read, or it gets Ctrl-C / Ctrl-Break, and each
// input line is a fault control (docs/node-commands.md); with it, for that long (or until Ctrl-C),
// and standard input is not read. The counters of requests per protocol are printed when it stops.
#include "simnet/DefaultPlant.h"
#include "simnet/IPv4Address.h"
#include "simnet/Node.h"
#include "simnet/NodeCommands.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"
#include "simnet/ScalePlant.h"
#include "tools/common/ThreadsSettle.h"
#include "tools/common/CommandLine.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set once by whichever of stdin's end, Ctrl-C or the duration comes first.
std::mutex gStopMutex;
std::condition_variable gStopped;
bool gStop = false;
// Held while a command runs; gClosing is set under it before the node stops.
std::mutex gCommandMutex;
bool gClosing = false;

// Notifies under the lock: the reader thread is detached, and once main has seen gStop it may
// return and destroy gStopped; it cannot see it before this thread has let the lock go.
void RequestStop()
{
    std::lock_guard<std::mutex> guard(gStopMutex);
    gStop = true;
    gStopped.notify_all();
}

BOOL WINAPI OnConsoleControl(DWORD)
{
    RequestStop();
    return TRUE;
}

void PrintRequests(const simnet::Node& node)
{
    const simnet::Node::RequestCounts counts = node.Requests();
    std::printf("requests legacy %llu xt %llu\n", static_cast<unsigned long long>(counts.legacy),
                static_cast<unsigned long long>(counts.xt));
    std::fflush(stdout);
}

const char kUsage[] =
    "usage: velto-node [--plant FILE | --scale-plant] [--map FILE] [--listen ADDR] [--master NAME]...\n"
    "                  [--duration SECONDS] [--print-plant]\n"
    "Plays the machines of a plant (the default plant, or FILE), each on its address=, else on --listen\n"
    "ADDR, else on 127.0.0.1, writes the network map\n"
    "(--map FILE, else the file VELTO_NETWORK_MAP names), prints \"ready\" and runs until its input\n"
    "ends, \"quit\" or Ctrl-C (or SECONDS).\n"
    "  --plant FILE        the plant to play (docs/plant.md)\n"
    "  --scale-plant       play a generated plant: 1,000 processes over 20 machines\n"
    "  --map FILE          where to write the network map\n"
    "  --listen ADDR       the IPv4 address of machines whose plant line gives none\n"
    "  --master NAME       list NAME as a master server in the map (repeatable)\n"
    "  --duration SECONDS  stop after SECONDS\n"
    "  --print-plant       print the default plant's description (or the scale plant's) and exit\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version of velto-node\n";

const toolcommon::ProgramText kProgram{"velto-node", kUsage};

int Usage(const char* message) { return toolcommon::UsageError(kProgram, message); }

struct Options {
    std::string plantFile, mapFile;
    std::vector<std::string> masters;
    std::uint32_t listen = 0;        // 0: 127.0.0.1
    long long durationSeconds = -1;  // -1: until stdin ends, "quit" or Ctrl-C
    bool printPlant = false;
    bool scalePlant = false;
    bool answered = false;  // --help or --version was answered: exit 0
};

// False, after the usage text, on a bad argument, and after answering --help or --version.
bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (toolcommon::AnswerHelpOrVersion(arg, kProgram)) {
            o.answered = true;
            return false;
        }
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--plant" || arg == "--map" || arg == "--master" || arg == "--duration" || arg == "--listen") {
            const char* v = value();
            if (v == nullptr) {
                Usage(("missing value of " + arg).c_str());
                return false;
            }
            if (arg == "--plant")
                o.plantFile = v;
            if (arg == "--map")
                o.mapFile = v;
            if (arg == "--master")
                o.masters.push_back(v);
            if (arg == "--listen") {
                try {
                    o.listen = simnet::ParseIPv4Address(v);
                } catch (const std::invalid_argument& e) {
                    Usage((std::string("--listen: ") + e.what()).c_str());
                    return false;
                }
            }
            if (arg == "--duration") {
                char* end = nullptr;
                o.durationSeconds = std::strtoll(v, &end, 10);
                if (end == v || *end != '\0' || o.durationSeconds < 0) {
                    Usage("--duration takes whole seconds");
                    return false;
                }
            }
        } else if (arg == "--print-plant") {
            o.printPlant = true;
        } else if (arg == "--scale-plant") {
            o.scalePlant = true;
        } else {
            Usage(("unknown argument " + arg).c_str());
            return false;
        }
    }
    if (o.scalePlant && !o.plantFile.empty()) {
        Usage("--plant and --scale-plant exclude each other");
        return false;
    }
    return true;
}

// Writes the network map of the running plant to mapFile; answers it.
simnet::NetworkMapFile WriteMap(const simnet::PlantServices& services, const Options& o)
{
    simnet::NetworkMapFile map = services.Map();
    map.masterServers = o.masters;
    // The local machine answers to its plant name and is the host, so that its browse paths match
    // its records and the root lists it under that one name.
    if (!map.localMachine.empty()) {
        map.userMachineName = map.localMachine;
        map.hostMachineName = map.localMachine;
    }
    map.Write(o.mapFile);
    return map;
}

// Where every machine's directories and services listen, then "ready".
void PrintListeners(simnet::Node& node, const simnet::NetworkMapFile& map, const std::string& mapFile)
{
    for (simnet::SimMachine* m : node.Machines()) {
        const std::string at = simnet::IPv4AddressText(m->Address());
        std::printf("machine %s directory %s:%u%s xt-directory %s:%u\n", m->Name().c_str(), at.c_str(),
                    static_cast<unsigned>(m->DirectoryPort()), m->Name() == map.localMachine ? " (local)" : "",
                    at.c_str(), static_cast<unsigned>(m->XTDirectoryPort()));
        for (const auto& s : m->Services()) {
            const std::uint8_t p = s->Spec().protocols;
            std::printf("  %s %s %s:%u %s\n", s->Spec().process.c_str(), s->Spec().service.c_str(), at.c_str(),
                        static_cast<unsigned>(s->Port()), p == 3 ? "legacy+xt" : (p == 2 ? "xt" : "legacy"));
        }
    }
    std::printf("network map %s\nready\n", mapFile.c_str());
    std::fflush(stdout);
}

// Each input line is a fault control (docs/node-commands.md), answered by one line. The reader
// may still block on input when the node stops, so it is detached; it runs no command once
// gClosing is set. Its end of input or "quit" requests the stop.
void StartCommandReader(simnet::NodeCommands& commands)
{
    std::thread([&commands] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard<std::mutex> guard(gCommandMutex);
            if (gClosing)
                return;
            const std::string reply = commands.Execute(line);
            if (!reply.empty()) {
                std::printf("%s\n", reply.c_str());
                std::fflush(stdout);
            }
            if (commands.QuitRequested())
                break;
        }
        RequestStop();
    }).detach();
}

// Until a stop is requested, or durationSeconds (when not negative) have passed.
void WaitForStop(long long durationSeconds)
{
    std::unique_lock<std::mutex> lock(gStopMutex);
    if (durationSeconds < 0) {
        gStopped.wait(lock, [] { return gStop; });
    } else {
        gStopped.wait_for(lock, std::chrono::seconds(durationSeconds), [] { return gStop; });
    }
}

// Stops the node; ends the program at once when its connections have not ended in 10 s.
void StopNodeOrExit(simnet::Node& node)
{
    {
        std::lock_guard<std::mutex> guard(gCommandMutex);
        gClosing = true;
    }
    // Stopping waits for every connection to end; a client that never reads its end must
    // not keep the program alive.
    bool stoppedInTime = false;
    std::thread stopper([&] {
        node.Stop();
        {
            std::lock_guard<std::mutex> guard(gStopMutex);
            stoppedInTime = true;
        }
        gStopped.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(gStopMutex);
        gStopped.wait_for(lock, std::chrono::seconds(10), [&] { return stoppedInTime; });
    }
    if (!stoppedInTime) {
        std::printf("stopped, leaving connections that did not end\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    stopper.join();
}

}  // namespace

int main(int argc, char** argv)
{
    const toolcommon::ThreadsSettle settle;
    Options options;
    if (!ParseOptions(argc, argv, options))
        return options.answered ? 0 : 2;
    if (options.printPlant) {
        std::fputs(options.scalePlant ? simnet::ScalePlantText().c_str() : simnet::DefaultPlantText(), stdout);
        return 0;
    }
    if (options.mapFile.empty()) {
        const char* env = std::getenv("VELTO_NETWORK_MAP");
        if (env == nullptr || *env == '\0')
            return Usage("no map file: pass --map or set VELTO_NETWORK_MAP");
        options.mapFile = env;
    }

    try {
        simnet::Plant plant = options.scalePlant          ? simnet::ScalePlant()
                              : options.plantFile.empty() ? simnet::DefaultPlant()
                                                          : simnet::LoadPlantFile(options.plantFile);
        if (options.listen != 0) {
            for (simnet::PlantMachine& m : plant.machines)
                if (!m.address)
                    m.address = options.listen;
        }
        simnet::Node node;
        simnet::PlantServices services = simnet::InstallPlant(node, plant);
        node.Start();
        PrintListeners(node, WriteMap(services, options), options.mapFile);

        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        simnet::NodeCommands commands(node, services);
        if (options.durationSeconds < 0)
            StartCommandReader(commands);
        WaitForStop(options.durationSeconds);
        StopNodeOrExit(node);
        PrintRequests(node);
        std::printf("stopped\n");
        std::fflush(stdout);
        // The command reader may still wait for input.
        settle.Wait(options.durationSeconds < 0 ? 1 : 0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velto-node: %s\n", e.what());
        return 1;
    }
}
