/*
 * Answers item listings from a table that is filled at construction and can change through
 * SetListing, and refuses the other two request types with kStatusNotServed instead of leaving
 * them unanswered.
 */
#include "simnet/ItemBrowserService.h"

#include "simnet/ServiceMessages.h"

namespace simnet {

ItemBrowserService::ItemBrowserService(const PlantProcess& process, const PlantService& config)
    : BrowseService(config.version)
{
    for (const Listing& l : process.items)
        items_.Set(l);
}

void ItemBrowserService::SetListing(const Listing& listing)
{
    std::lock_guard<std::mutex> guard(mutex_);
    items_.Set(listing);
}

std::vector<Bytes> ItemBrowserService::Answer(const Request& request, std::uint8_t framing)
{
    if (request.type == kMsgResolveProcess) {
        return {EncodeResolution(request.path, kStatusNotServed, {}, {}, {}, false, {})};
    }
    if (request.type != kMsgListThroughItemBrowser) {
        return EncodeRecordLists(kMsgRecordList, request.path, kStatusNotServed, {}, framing, 0);
    }
    Listing listing;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const Listing* found = items_.Find(request.path);
        if (found == nullptr && !request.itemPath.empty())
            found = items_.Find(request.itemPath);
        if (found == nullptr)
            return EncodeRecordLists(kMsgRecordList, request.path, kStatusNoSuchPath, {}, framing, 0);
        // Copied because the pointer leads into items_, which SetListing may overwrite as soon as
        // the lock is released.
        listing = *found;
    }
    // The reply names the path the client asked for, even when the listing was found under another
    // one.
    return EncodeRecordLists(listing.replyType, request.path, listing.status, listing.records, framing, listing.chunk);
}

}  // namespace simnet
