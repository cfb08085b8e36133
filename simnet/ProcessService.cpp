#include "simnet/ProcessService.h"

#include "simnet/FoldCase.h"
#include "simnet/ListingTable.h"
#include "simnet/ServiceMessages.h"

namespace simnet {

ProcessService::ProcessService(const std::wstring& machine, const PlantProcess& process, const PlantService& config)
    : BrowseService(config.version),
      machine_(machine),
      process_(process.name)
{
    // No lock is taken here, since no other thread can reach the object before its constructor
    // ends.
    for (const Listing& l : process.listings)
        listings_.Set(l);
    for (const Resolution& r : process.resolutions)
        resolutions_[PathBelowMachine(FoldCase(r.path))] = r;
}

void ProcessService::SetListing(const Listing& listing) { listings_.Set(listing); }

void ProcessService::SetResolution(const Resolution& resolution)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // The key is built the same way as in Resolve; a rule for the same folded path replaces the
    // earlier one.
    resolutions_[PathBelowMachine(FoldCase(resolution.path))] = resolution;
}

Resolution ProcessService::Resolve(const std::wstring& path) const
{
    // The longest rule that is the path itself or one of its ancestors wins, whatever name the
    // path gives the machine; without one the process lists the path itself.
    const std::wstring key = PathBelowMachine(FoldCase(path));
    std::lock_guard<std::mutex> guard(mutex_);
    const Resolution* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& entry : resolutions_) {
        const std::wstring& rule = entry.first;
        // The separator check keeps a rule from matching half a name: rule A\B covers A\B and
        // A\B\C but not A\BC, whose character at index 3 is C. The size test comes first so that
        // this index exists.
        const bool matches = key == rule || (key.size() > rule.size() && key.compare(0, rule.size(), rule) == 0 &&
                                             key[rule.size()] == L'\\');
        if (matches && (best == nullptr || rule.size() > bestLength)) {
            best = &entry.second;
            bestLength = rule.size();
        }
    }
    if (best != nullptr)
        return *best;
    Resolution self;
    // Fields not set here, such as the status, keep the defaults of Resolution.
    self.machine = machine_;
    self.process = process_;
    self.service = L"PROCESS";
    return self;
}

std::vector<Bytes> ProcessService::Answer(const Request& request, std::uint8_t framing)
{
    if (request.type == kMsgResolveProcess) {
        const Resolution r = Resolve(request.path);
        return {EncodeResolution(request.path, r.status, r.machine, r.process, r.service, r.hasItemPath, r.itemPath)};
    }
    if (request.type != kMsgListThroughProcessManager) {
        return EncodeRecordLists(kMsgRecordList, request.path, kStatusNotServed, {}, framing, 0);
    }
    const ListingTable::Shared listing = listings_.Find(request.path);
    if (listing == nullptr)
        return EncodeRecordLists(kMsgRecordList, request.path, kStatusNoSuchPath, {}, framing, 0);
    // The reply echoes the path as the client wrote it, whatever case the plant used.
    return EncodeRecordLists(listing->replyType, request.path, listing->status, listing->records, framing,
                             listing->chunk);
}

}  // namespace simnet
