// One simulated machine: its two service directories (legacy and XT) and its services. Both
// directories list the services that are running, with the protocols and port of each.
//
// The directories keep their encoded answer while listingVersion_ stays the same; it steps when a
// service is added, starts or stops.
//
// Lock: mutex_ guards the service list; the directory's provider takes it on the directory's
// threads, so it is never held while a service or the directory starts or stops.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simnet/ServiceDirectory.h"
#include "simnet/SimService.h"

namespace simnet {

class SimMachine {
public:
    explicit SimMachine(std::string name);
    ~SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    const std::string& Name() const { return name_; }
    // Where the directories and services listen (default 127.0.0.1, as transport::Endpoint keeps
    // it); set before the machine first starts. The map names it for the machine.
    void SetAddress(std::uint32_t address);
    std::uint32_t Address() const { return address_; }

    // Adds a service (started with the machine, or at once when the machine runs).
    SimService& AddService(SimServiceSpec spec, ServiceHandlerPtr handler);
    // The service of that process and name (ASCII letters compared ignoring case); throws
    // std::out_of_range when there is none.
    SimService& Service(const std::string& process, const std::string& service);
    std::vector<SimServicePtr> Services() const;

    // Starts the directory and every service; Stop ends them all (clients see the losses).
    void Start();
    void Stop();
    bool Running() const { return directory_.Running(); }
    std::uint16_t DirectoryPort() const { return directory_.Port(); }
    ServiceDirectory& Directory() { return directory_; }
    std::uint16_t XTDirectoryPort() const { return xtDirectory_.Port(); }
    ServiceDirectory& XTDirectory() { return xtDirectory_; }

private:
    std::vector<transport::wire::DirectoryEntry> Listing() const;

    const std::string name_;
    std::uint32_t address_ = transport::LoopbackAddress();
    const std::shared_ptr<std::atomic<std::uint64_t>> listingVersion_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    mutable std::mutex mutex_;
    std::vector<SimServicePtr> services_;
    ServiceDirectory directory_;
    ServiceDirectory xtDirectory_;
};

}  // namespace simnet
