/*
 * Groups a machine's services behind two directories that differ only in wire format and draw on
 * the same Listing. Listing works on a copy of the service list, so the lock is not held while the
 * services are asked for their state. One version counter is shared by the machine, its services
 * and both directories, and a step in it makes each directory encode its answer again on the next
 * query.
 */
#include "simnet/SimMachine.h"

#include "simnet/AsciiNoCase.h"

#include <stdexcept>

namespace simnet {

SimMachine::SimMachine(std::string name)
    : name_(std::move(name)),
      directory_([this] { return Listing(); }, ServiceDirectory::Wire::Legacy,
                 [this] { return listingVersion_->load(); }),
      xtDirectory_([this] { return Listing(); }, ServiceDirectory::Wire::XT, [this] { return listingVersion_->load(); })
{
}

// Ends the directories and services while the members their callbacks use still exist.
SimMachine::~SimMachine() { Stop(); }

SimService& SimMachine::AddService(SimServiceSpec spec, ServiceHandlerPtr handler)
{
    auto service = std::make_shared<SimService>(std::move(spec), std::move(handler));
    // Address and counter have to be in place before Start, which listens on the one and steps the
    // other.
    service->SetAddress(address_);
    service->SetListingVersion(listingVersion_);
    if (Running())
        service->Start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        services_.push_back(service);
    }
    // Listed from here on: the directories build their answer again.
    ++*listingVersion_;
    return *service;
}

SimService& SimMachine::Service(const std::string& process, const std::string& service)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned reference outlives the lock: no method here removes a service, so it lasts as
    // long as the machine.
    for (const auto& s : services_)
        if (SameAsciiNoCase(s->Spec().process, process) && SameAsciiNoCase(s->Spec().service, service))
            return *s;
    throw std::out_of_range("no such service: " + process + " " + service);
}

std::vector<SimServicePtr> SimMachine::Services() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return services_;
}

void SimMachine::SetAddress(std::uint32_t address)
{
    address_ = address;
    directory_.SetAddress(address);
    xtDirectory_.SetAddress(address);
    for (const auto& s : Services())
        s->SetAddress(address);
}

void SimMachine::Start()
{
    // Services come first, so their ports are known when the directories begin to answer. Stop
    // goes the other way round.
    for (const auto& s : Services())
        s->Start();
    directory_.Start();
    xtDirectory_.Start();
}

void SimMachine::Stop()
{
    directory_.Stop();
    xtDirectory_.Stop();
    for (const auto& s : Services())
        s->Stop();
}

std::vector<transport::wire::DirectoryEntry> SimMachine::Listing() const
{
    std::vector<transport::wire::DirectoryEntry> out;
    for (const auto& s : Services()) {
        // A stopped service stays in services_ and is listed again once it restarts.
        if (!s->Running())
            continue;
        const SimServiceSpec& spec = s->Spec();
        transport::wire::DirectoryEntry e;
        e.process = spec.process;
        e.service = spec.service;
        e.protocols = spec.protocols;
        e.port = s->Port();
        e.list1 = spec.list1;
        e.list2 = spec.list2;
        e.text1 = spec.text1;
        e.text2 = spec.text2;
        e.data = spec.data;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace simnet
