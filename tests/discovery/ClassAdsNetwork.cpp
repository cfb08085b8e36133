/*
 * Builds the simulated network and the registered names that a discovery test starts from. The
 * machine and its optional service are added before the network starts, and the destructor stops
 * it. The advertisements passed in move into the service, which this object shares with the
 * simulated machine. Registered names are a separate object that undoes its registrations when it
 * ends.
 */
#include "ClassAdsNetwork.h"

#include <stdexcept>

#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"

namespace discoverytest {

namespace {

constexpr const char* kMachine = "plant1";

}  // namespace

ClassAdsNetwork::ClassAdsNetwork(std::vector<simnet::Advertisement> advertised, bool withService)
    : network_({kMachine, 2000, 200, 200})
{
    simnet::SimMachine& machine = network_.Node().AddMachine(kMachine);
    if (withService) {
        // Without the service ads_ stays null, so Ads() may be called only when withService was
        // true.
        ads_ = std::make_shared<simnet::ClassAdsService>(std::move(advertised), simnet::PlantService());
        simnet::SimServiceSpec spec;
        spec.process = "VeltoClassifieds";
        spec.service = "CLASSADS";
        spec.protocols = 1;
        machine.AddService(spec, ads_);
    }
    network_.Start();
}

ClassAdsNetwork::~ClassAdsNetwork() { network_.Stop(); }

simnet::SimService& ClassAdsNetwork::Service()
{
    return network_.Machine(kMachine).Service("VeltoClassifieds", "CLASSADS");
}

RegisteredNames::RegisteredNames(std::vector<std::wstring> names)
    : names_(std::move(names))
{
    for (const std::wstring& name : names_) {
        if (!qv::veltoXT::machineDiscovery::ZRP_RegisterBrowserMachine(name.c_str()))
            throw std::runtime_error("cannot register a machine");
    }
}

RegisteredNames::~RegisteredNames()
{
    for (const std::wstring& name : names_)
        qv::veltoXT::machineDiscovery::ZRP_UnregisterBrowserMachine(name.c_str());
}

simnet::Advertisement Advert(const std::wstring& name, std::uint32_t flags)
{
    simnet::Advertisement a;
    a.name = name;
    a.flags = flags;
    return a;
}

// Builds on the shorter overload; only data1 of the id is set, which is enough to tell test ids
// apart.
simnet::Advertisement Advert(const std::wstring& name, std::uint32_t flags, const std::wstring& detailName,
                             std::uint32_t idData1)
{
    simnet::Advertisement a = Advert(name, flags);
    a.hasDetails = true;
    a.detailName = detailName;
    a.id.data1 = idData1;
    return a;
}

}  // namespace discoverytest
