#include "ClassAdsNetwork.h"

#include <windows.h>

#include <stdexcept>

#include "qv/veltoXT/machineDiscovery/RegisteredMachines.h"

namespace discoverytest {

namespace {

constexpr const char* kMachine = "plant1";

}  // namespace

ClassAdsNetwork::ClassAdsNetwork(std::vector<simnet::Advertisement> advertised, bool withService)
{
    simnet::SimMachine& machine = node_.AddMachine(kMachine);
    if (withService) {
        ads_ = std::make_shared<simnet::ClassAdsService>(std::move(advertised), simnet::PlantService());
        simnet::SimServiceSpec spec;
        spec.process = "VeltoClassifieds";
        spec.service = "CLASSADS";
        spec.protocols = 1;
        machine.AddService(spec, ads_);
    }
    node_.Start();

    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = kMachine;
    map.timeoutMs = 2000;
    map.refreshMs = 200;
    map.retryMs = 200;
    networkMap_.Publish(map);
}

ClassAdsNetwork::~ClassAdsNetwork() { node_.Stop(); }

simnet::SimService& ClassAdsNetwork::Service()
{
    return node_.Machine(kMachine).Service("VeltoClassifieds", "CLASSADS");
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
