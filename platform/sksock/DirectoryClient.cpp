#include "platform/sksock/DirectoryClient.h"

#include "platform/sksock/DirectoryAnswers.h"
#include "platform/sksock/DirectoryConnections.h"
#include "platform/sksock/ResultCodes.h"
#include "platform/transport/AskDirectory.h"

namespace sksock {

namespace {

std::int32_t Ask(const transport::Endpoint& directory, std::uint32_t timeoutMs,
                 std::vector<transport::wire::DirectoryEntry>& out)
{
    static const transport::wire::Bytes query =
        transport::wire::EncodeFrame(transport::wire::FrameKind::DirectoryQuery, nullptr, 0);
    transport::wire::Frame frame;
    std::int32_t code = transport::AskDirectory<transport::wire::FrameHeader>(
        DirectoryConnections(), directory, timeoutMs, transport::wire::Bytes(), query, frame);
    if (code != kSuccess)
        return code;
    if (frame.kind != static_cast<std::uint8_t>(transport::wire::FrameKind::DirectoryListing) ||
        !transport::wire::DecodeDirectoryListing(frame.body, out))
        return kProtocolError;
    return kSuccess;
}

}  // namespace

std::int32_t FetchDirectory(const transport::Endpoint& directory, std::uint32_t timeoutMs,
                            std::vector<transport::wire::DirectoryEntry>& out)
{
    const std::int32_t code = Ask(directory, timeoutMs, out);
    if (code == kSuccess)
        DirectoryAnswers::Instance().Store(directory, out);
    else
        DirectoryAnswers::Instance().Forget(directory);
    return code;
}

}  // namespace sksock
