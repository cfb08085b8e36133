/*
 * Answers version offers and list requests for advertised machines from settings that can change
 * while clients are connected. OnMessage logs the message, picks and builds one reply from a
 * consistent view of the settings under mutex_, then sends it after the lock is released. asked_
 * remembers which connections were already sent the ask-first reply, and OnDisconnect forgets
 * them.
 */
#include "simnet/ClassAdsService.h"

#include "simnet/ClassAdsMessages.h"
#include "simnet/ServiceMessages.h"

#include <utility>

namespace simnet {

ClassAdsService::ClassAdsService(std::vector<Advertisement> advertised, const PlantService& config)
    : advertised_(std::move(advertised)),
      version_(config.version),
      replyCode_(config.classAdsReply),
      askFirst_(config.classAdsAskFirst)
{
}

void ClassAdsService::OnConnect(const ConnectionPtr& connection) { connections_.Add(connection); }

void ClassAdsService::OnDisconnect(const ConnectionPtr& connection)
{
    connections_.Remove(connection);
    std::lock_guard<std::mutex> guard(mutex_);
    asked_.erase(connection->Id());
}

void ClassAdsService::SetAdvertised(std::vector<Advertisement> advertised)
{
    std::lock_guard<std::mutex> guard(mutex_);
    advertised_ = std::move(advertised);
}

std::vector<Advertisement> ClassAdsService::Advertised() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return advertised_;
}

void ClassAdsService::SetVersionChoice(std::uint8_t version)
{
    std::lock_guard<std::mutex> guard(mutex_);
    version_ = version;
}

void ClassAdsService::SetReplyCode(std::uint8_t code)
{
    std::lock_guard<std::mutex> guard(mutex_);
    replyCode_ = code;
}

void ClassAdsService::SetAskFirst(bool askFirst)
{
    std::lock_guard<std::mutex> guard(mutex_);
    askFirst_ = askFirst;
}

std::size_t ClassAdsService::AskForRequest() { return connections_.Broadcast(Bytes{kClassAdsAsk}); }

void ClassAdsService::OnMessage(const ConnectionPtr& connection, const Bytes& message)
{
    ServiceRequest entry;
    entry.connection = connection->Id();
    entry.raw = message;
    // Type 0 stands in for an empty message, which has no first byte; malformed tells it from a
    // real type 0.
    entry.type = message.empty() ? 0 : message[0];
    entry.malformed = message.empty();
    try {
        log_.Add(std::move(entry));
        if (message.empty())
            return;
        Bytes reply;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (message[0] == kMsgVersionOffer) {
                reply = EncodeVersionChoice(version_);
            } else if (message[0] == kClassAdsListPlain || message[0] == kClassAdsListDetailed) {
                // insert reports true only the first time, so the repeated request gets the list.
                // With askFirst_ off nothing is inserted, so a connection already served is still
                // asked once if the setting is turned on later.
                if (askFirst_ && asked_.insert(connection->Id()).second) {
                    reply = Bytes{kClassAdsAsk};
                } else {
                    reply = EncodeClassAdsReply(replyCode_, advertised_, message[0] == kClassAdsListDetailed);
                }
            }
        }
        // Empty for a message type this service does not know, which is logged but not answered.
        if (!reply.empty())
            connection->Send(reply);
    } catch (...) {
        // As in every service: a reply that cannot be built is not sent.
    }
}

}  // namespace simnet
