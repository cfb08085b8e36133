#include "simnet/ItemBrowserService.h"

#include "simnet/ServiceMessages.h"

namespace simnet {

ItemBrowserService::ItemBrowserService(const PlantProcess& process, const PlantService& config)
    : BrowseService(config.version)
{
    for (const Listing& l : process.items)
        items_.Set(l);
}

void ItemBrowserService::SetListing(const Listing& listing) { items_.Set(listing); }

std::vector<Bytes> ItemBrowserService::Answer(const Request& request, std::uint8_t framing)
{
    if (request.type == kMsgResolveProcess) {
        return {EncodeResolution(request.path, kStatusNotServed, {}, {}, {}, false, {})};
    }
    if (request.type != kMsgListThroughItemBrowser) {
        return EncodeRecordLists(kMsgRecordList, request.path, kStatusNotServed, {}, framing, 0);
    }
    ListingTable::Shared listing = items_.Find(request.path);
    if (listing == nullptr && !request.itemPath.empty())
        listing = items_.Find(request.itemPath);
    if (listing == nullptr)
        return EncodeRecordLists(kMsgRecordList, request.path, kStatusNoSuchPath, {}, framing, 0);
    return EncodeRecordLists(listing->replyType, request.path, listing->status, listing->records, framing,
                             listing->chunk);
}

}  // namespace simnet
