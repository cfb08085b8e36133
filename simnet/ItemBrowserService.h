// The "ZEZIRIVADI_BROWSER" service of one process: lists items (request 14). A listing is found
// by the browse path, else by the item path the client passed with it.
#pragma once

#include "simnet/BrowseService.h"
#include "simnet/ListingTable.h"
#include "simnet/Plant.h"

#include <string>
#include <vector>

namespace simnet {

class ItemBrowserService : public BrowseService {
public:
    ItemBrowserService(const PlantProcess& process, const PlantService& config);

    // Adds a listing or replaces the one of the same path (compared without case).
    void SetListing(const Listing& listing);
    // The listings, for changes while clients browse (ListingTable::Change).
    ListingTable& Listings() { return items_; }

protected:
    std::vector<Bytes> Answer(const Request& request, std::uint8_t framing) override;

private:
    ListingTable items_;  // locks itself
};

}  // namespace simnet
