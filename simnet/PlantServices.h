// A plant put on a node: InstallPlant adds the plant's machines and services to a Node and
// answers the handlers, so that a test can control what the services say.
#pragma once

#include "simnet/ClassAdsService.h"
#include "simnet/ItemBrowserService.h"
#include "simnet/NetworkMapFile.h"
#include "simnet/Node.h"
#include "simnet/PassiveService.h"
#include "simnet/Plant.h"
#include "simnet/ProcessService.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace simnet {

// Refers to the node it was installed on: use it only while that node lives. The handlers are
// shared with the node's services and live as long as either holds them.
class PlantServices {
public:
    // The handlers of the process's services (names compared without case); each throws
    // std::out_of_range when the plant has no such service.
    ProcessService& Process(const std::wstring& machine, const std::wstring& process) const;
    ItemBrowserService& ItemBrowser(const std::wstring& machine, const std::wstring& process) const;
    ClassAdsService& ClassAds() const;  // the first "CLASSADS" of the local machine
    // The transport's side of a service: silence, delay, refusal, dropped connections, raw bytes.
    SimService& Service(const std::wstring& machine, const std::wstring& process, const std::wstring& service) const;
    SimMachine& Machine(const std::wstring& machine) const;

    // The plant's local machine, empty when it has none.
    const std::wstring& LocalMachine() const { return local_; }
    // The node's map with the plant's local machine named (call after the node started).
    NetworkMapFile Map() const;

private:
    friend PlantServices InstallPlant(Node& node, const Plant& plant);
    using Key = std::pair<std::wstring, std::wstring>;  // folded machine, folded process

    Node* node_ = nullptr;
    std::wstring local_;
    std::map<Key, std::shared_ptr<ProcessService>> processes_;
    std::map<Key, std::shared_ptr<ItemBrowserService>> itemBrowsers_;
    std::shared_ptr<ClassAdsService> classAds_;
};

// Adds every machine of the plant (not started) with its services. Throws std::invalid_argument
// for names the node refuses (empty, with blanks, used twice).
PlantServices InstallPlant(Node& node, const Plant& plant);

}  // namespace simnet
