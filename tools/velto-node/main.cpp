// velto-node: plays the machines of a plant on loopback, writes the network map that leads
// clients to them, says where they listen, and runs until stopped.
//
//   velto-node [--plant FILE] [--map FILE] [--master NAME]... [--duration SECONDS] [--print-plant]
//
// The map goes to --map, else to the file VELTO_NETWORK_MAP names. Without --duration the node
// runs until its standard input ends or it gets Ctrl-C / Ctrl-Break (a line "requests" on standard
// input prints the request counters); with it, for that long (or until Ctrl-C), and standard
// input is not read. The counters of requests per protocol are printed when it stops.
#include "simnet/DefaultPlant.h"
#include "simnet/Node.h"
#include "simnet/PlantParser.h"
#include "simnet/PlantServices.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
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

void RequestStop()
{
    {
        std::lock_guard<std::mutex> guard(gStopMutex);
        gStop = true;
    }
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

int Usage(const char* message)
{
    std::fprintf(stderr,
                 "velto-node: %s\n"
                 "usage: velto-node [--plant FILE] [--map FILE] [--master NAME]... [--duration SECONDS] "
                 "[--print-plant]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string plantFile, mapFile;
    std::vector<std::string> masters;
    long long durationSeconds = -1;
    bool printPlant = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--plant" || arg == "--map" || arg == "--master" || arg == "--duration") {
            const char* v = value();
            if (v == nullptr)
                return Usage(("missing value of " + arg).c_str());
            if (arg == "--plant")
                plantFile = v;
            if (arg == "--map")
                mapFile = v;
            if (arg == "--master")
                masters.push_back(v);
            if (arg == "--duration") {
                char* end = nullptr;
                durationSeconds = std::strtoll(v, &end, 10);
                if (end == v || *end != '\0' || durationSeconds < 0)
                    return Usage("--duration takes whole seconds");
            }
        } else if (arg == "--print-plant") {
            printPlant = true;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (printPlant) {
        std::fputs(simnet::DefaultPlantText(), stdout);
        return 0;
    }
    if (mapFile.empty()) {
        const char* env = std::getenv("VELTO_NETWORK_MAP");
        if (env == nullptr || *env == '\0')
            return Usage("no map file: pass --map or set VELTO_NETWORK_MAP");
        mapFile = env;
    }

    try {
        const simnet::Plant plant = plantFile.empty() ? simnet::DefaultPlant() : simnet::LoadPlantFile(plantFile);
        simnet::Node node;
        simnet::PlantServices services = simnet::InstallPlant(node, plant);
        node.Start();
        simnet::NetworkMapFile map = services.Map();
        map.masterServers = masters;
        // The local machine answers to its plant name, so that its browse paths match its records.
        if (!map.localMachine.empty())
            map.userMachineName = map.localMachine;
        map.Write(mapFile);

        for (simnet::SimMachine* m : node.Machines()) {
            std::printf("machine %s directory 127.0.0.1:%u%s xt-directory 127.0.0.1:%u\n", m->Name().c_str(),
                        static_cast<unsigned>(m->DirectoryPort()), m->Name() == map.localMachine ? " (local)" : "",
                        static_cast<unsigned>(m->XTDirectoryPort()));
            for (const auto& s : m->Services()) {
                const std::uint8_t p = s->Spec().protocols;
                std::printf("  %s %s 127.0.0.1:%u %s\n", s->Spec().process.c_str(), s->Spec().service.c_str(),
                            static_cast<unsigned>(s->Port()), p == 3 ? "legacy+xt" : (p == 2 ? "xt" : "legacy"));
            }
        }
        std::printf("network map %s\nready\n", mapFile.c_str());
        std::fflush(stdout);

        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        if (durationSeconds < 0) {
            std::thread([&node] {
                char line[256];
                while (std::fgets(line, sizeof line, stdin) != nullptr) {
                    if (std::string(line).rfind("requests", 0) == 0)
                        PrintRequests(node);
                }
                RequestStop();
            }).detach();
        }
        {
            std::unique_lock<std::mutex> lock(gStopMutex);
            if (durationSeconds < 0) {
                gStopped.wait(lock, [] { return gStop; });
            } else {
                gStopped.wait_for(lock, std::chrono::seconds(durationSeconds), [] { return gStop; });
            }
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
        PrintRequests(node);
        std::printf("stopped\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velto-node: %s\n", e.what());
        return 1;
    }
}
