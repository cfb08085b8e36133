#include "simnet/PlantServices.h"

#include "simnet/FoldCase.h"

#include "platform/transport/Utf8Conversion.h"

#include <stdexcept>

namespace simnet {

namespace {

std::string Narrow(const std::wstring& text) { return transport::WideToUtf8(text); }

template <typename T>
T& Lookup(const std::map<std::pair<std::wstring, std::wstring>, std::shared_ptr<T>>& map, const std::wstring& machine,
          const std::wstring& process, const char* what)
{
    // Both names are folded because InstallPlant stores folded keys; an unfolded name could miss
    // its entry.
    auto it = map.find({FoldCase(machine), FoldCase(process)});
    if (it == map.end())
        throw std::out_of_range(std::string("the plant has no ") + what + " there");
    return *it->second;
}

}  // namespace

ProcessService& PlantServices::Process(const std::wstring& machine, const std::wstring& process) const
{
    return Lookup(processes_, machine, process, "\"PROCESS\" service");
}

ItemBrowserService& PlantServices::ItemBrowser(const std::wstring& machine, const std::wstring& process) const
{
    return Lookup(itemBrowsers_, machine, process, "\"ZEZIRIVADI_BROWSER\" service");
}

ClassAdsService& PlantServices::ClassAds() const
{
    if (!classAds_)
        throw std::out_of_range("the plant's local machine has no \"CLASSADS\" service");
    return *classAds_;
}

SimService& PlantServices::Service(const std::wstring& machine, const std::wstring& process,
                                   const std::wstring& service) const
{
    return Machine(machine).Service(Narrow(process), Narrow(service));
}

SimMachine& PlantServices::Machine(const std::wstring& machine) const { return node_->Machine(Narrow(machine)); }

NetworkMapFile PlantServices::Map() const
{
    NetworkMapFile map = node_->Map();
    // The local machine's name is known here and not taken from the node, so it is filled in on
    // the returned map.
    map.localMachine = Narrow(local_);
    return map;
}

PlantServices InstallPlant(Node& node, const Plant& plant)
{
    PlantServices out;
    out.node_ = &node;
    for (const PlantMachine& m : plant.machines) {
        SimMachine& machine = node.AddMachine(Narrow(m.name));
        if (m.address)
            machine.SetAddress(*m.address);
        if (m.local)
            out.local_ = m.name;
        for (const PlantProcess& p : m.processes) {
            const PlantServices::Key key{FoldCase(m.name), FoldCase(p.name)};
            for (const PlantService& s : p.services) {
                const std::wstring kind = FoldCase(s.name);
                ServiceHandlerPtr handler;
                if (kind == L"PROCESS") {
                    auto h = std::make_shared<ProcessService>(m.name, p, s);
                    out.processes_.emplace(key, h);
                    handler = h;
                } else if (kind == L"ZEZIRIVADI_BROWSER") {
                    auto h = std::make_shared<ItemBrowserService>(p, s);
                    out.itemBrowsers_.emplace(key, h);
                    handler = h;
                } else if (kind == L"CLASSADS") {
                    auto h = std::make_shared<ClassAdsService>(plant.advertised, s);
                    if (m.local && !out.classAds_)
                        out.classAds_ = h;
                    handler = h;
                } else {
                    handler = std::make_shared<PassiveService>();
                }
                SimServiceSpec spec;
                spec.process = Narrow(p.name);
                spec.service = Narrow(s.name);
                spec.protocols = s.protocols;
                machine.AddService(std::move(spec), handler);
            }
        }
    }
    return out;
}

}  // namespace simnet
