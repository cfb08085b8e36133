// The "PROCESS" service of one process: lists paths (request 12) and resolves them to the
// service that lists them (request 16).
#pragma once

#include "simnet/BrowseService.h"
#include "simnet/ListingTable.h"
#include "simnet/Plant.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace simnet {

class ProcessService : public BrowseService {
public:
    // `machine` is the name the process answers in resolutions that point back at itself.
    ProcessService(const std::wstring& machine, const PlantProcess& process, const PlantService& config);

    // Adds a listing or replaces the one of the same path (compared without case).
    void SetListing(const Listing& listing);
    // The listings, for changes while clients browse (ListingTable::Change).
    ListingTable& Listings() { return listings_; }
    void SetResolution(const Resolution& resolution);

protected:
    std::vector<Bytes> Answer(const Request& request, std::uint8_t framing) override;

private:
    Resolution Resolve(const std::wstring& path) const;

    const std::wstring machine_;
    const std::wstring process_;
    mutable std::mutex mutex_;                        // guards resolutions_; a leaf lock
    ListingTable listings_;                           // locks itself
    std::map<std::wstring, Resolution> resolutions_;  // by folded path below the machine
};

}  // namespace simnet
