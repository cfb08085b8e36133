// A directory keeps its encoded answer between queries, yet every service that starts, stops,
// comes back on another port or is added shows in the very next answer on a kept connection.
#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/qvvxtcor/wire/XTListing.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"
#include "simnet/Node.h"
#include "simnet/PassiveService.h"
#include "simnet/SimMachine.h"
#include "simnet/SimService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

namespace {

using transport::TcpSocket;
using Wire = simnet::ServiceDirectory::Wire;

// One kept connection to a directory of either wire.
class DirectoryClient {
public:
    // Connects once and never again, so the directory must already be listening; if the connection
    // fails, each later Ask answers {"failed"}.
    DirectoryClient(Wire wire, std::uint16_t port)
        : wire_(wire)
    {
        std::int32_t code = 0;
        socket_ = TcpSocket::Connect({transport::LoopbackAddress(), port}, 5000, code);
        // The preface opens an XT connection and goes out once, ahead of the first query. Sending
        // it from AskXT would repeat it in the middle of a kept connection.
        if (socket_.Valid() && wire_ == Wire::XT)
            socket_.SendAll(qvvxtcor::wire::kPreface, qvvxtcor::wire::kPrefaceSize);
    }

    // "process/service:port" of every listed service; {"failed"} when no listing came.
    std::set<std::string> Ask()
    {
        std::vector<transport::wire::DirectoryEntry> entries;
        // Real entries contain "/" and ":", so {"failed"} can never equal an expected listing, not
        // even an empty one.
        if (!socket_.Valid() || !(wire_ == Wire::Legacy ? AskLegacy(entries) : AskXT(entries)))
            return {"failed"};
        // A set makes the comparison independent of the order in which the directory lists its
        // services.
        std::set<std::string> out;
        for (const auto& e : entries)
            out.insert(e.process + "/" + e.service + ":" + std::to_string(e.port));
        return out;
    }

private:
    std::chrono::steady_clock::time_point Deadline() const
    {
        // Worked out afresh for each query, so time spent between queries does not shorten the
        // wait for the next answer.
        return std::chrono::steady_clock::now() + std::chrono::seconds(5);
    }
    bool AskLegacy(std::vector<transport::wire::DirectoryEntry>& entries)
    {
        using transport::wire::FrameKind;
        const auto query = transport::wire::EncodeFrame(FrameKind::DirectoryQuery, nullptr, 0);
        transport::wire::Frame listing;
        // Both calls report success as 0. The steps stop at the first failure, and the kind is
        // checked before the body is decoded as a listing.
        return socket_.SendAll(query.data(), query.size()) == 0 &&
               transport::ReceiveFrame(socket_, legacy_, listing, Deadline()) == 0 &&
               listing.kind == static_cast<std::uint8_t>(FrameKind::DirectoryListing) &&
               transport::wire::DecodeDirectoryListing(listing.body, entries);
    }
    bool AskXT(std::vector<transport::wire::DirectoryEntry>& entries)
    {
        using qvvxtcor::wire::XTKind;
        const auto query = qvvxtcor::wire::EncodeXTFrame(XTKind::DirectoryQuery, {});
        qvvxtcor::wire::XTFrame listing;
        return socket_.SendAll(query.data(), query.size()) == 0 &&
               transport::ReceiveFrame(socket_, xt_, listing, Deadline()) == 0 &&
               listing.type == static_cast<std::uint8_t>(XTKind::DirectoryListing) &&
               qvvxtcor::wire::DecodeXTListing(listing.payload, entries);
    }

    const Wire wire_;
    TcpSocket socket_;
    // The readers live as long as the socket, not one query, so whatever they hold of the stream
    // carries over to the next answer.
    transport::wire::FrameReader legacy_;
    qvvxtcor::wire::XTFrameReader xt_;
};

// Builds the same text as DirectoryClient::Ask. The port is read at the time of the call, so an
// entry must be built again after a restart.
std::string Entry(const simnet::SimService& s)
{
    return s.Spec().process + "/" + s.Spec().service + ":" + std::to_string(s.Port());
}

simnet::SimService& Add(simnet::SimMachine& machine, const std::string& process)
{
    simnet::SimServiceSpec spec;
    spec.process = process;
    spec.service = "PASSIVE";
    // Both bits are set because the same services are expected in the legacy and in the XT
    // directory.
    spec.protocols = transport::wire::kProtocolLegacyBit | transport::wire::kProtocolXTBit;
    return machine.AddService(spec, std::make_shared<simnet::PassiveService>());
}

TEST(ServiceDirectory, EveryServiceChangeShowsInTheNextAnswerOnAKeptConnection)
{
    transport::EnsureWinsock();
    for (Wire wire : {Wire::Legacy, Wire::XT}) {
        SCOPED_TRACE(wire == Wire::Legacy ? "legacy directory" : "XT directory");
        simnet::Node node;
        simnet::SimMachine& machine = node.AddMachine("M");
        simnet::SimService& a = Add(machine, "A");
        simnet::SimService& b = Add(machine, "B");
        node.Start();
        // One client serves the whole pass, so each answer below arrives over the same connection.
        // It is created after Start because its constructor connects at once.
        DirectoryClient client(wire, wire == Wire::Legacy ? machine.DirectoryPort() : machine.XTDirectoryPort());
        // Each change follows an answer, which the directory may have kept.
        EXPECT_EQ((std::set<std::string>{Entry(a), Entry(b)}), client.Ask());
        // With nothing changed in between, the second answer must equal the first, whether encoded
        // anew or kept.
        EXPECT_EQ((std::set<std::string>{Entry(a), Entry(b)}), client.Ask());

        a.Stop();
        EXPECT_EQ((std::set<std::string>{Entry(b)}), client.Ask());

        // Back on another port: its old one is taken meanwhile.
        const std::uint16_t oldPort = a.Port();
        std::int32_t code = 0;
        // Must come after the stop, which frees the port, and before the start, which would take
        // it again. The socket stays open until the end of the pass.
        TcpSocket squatter = TcpSocket::Listen({transport::LoopbackAddress(), oldPort}, code);
        ASSERT_TRUE(squatter.Valid());
        a.Start();
        // Without a new port the next check could not tell a fresh entry from the one listed
        // before the stop.
        ASSERT_NE(oldPort, a.Port());
        EXPECT_EQ((std::set<std::string>{Entry(a), Entry(b)}), client.Ask());

        // Added while the node runs and with no start of its own, the service must still be listed
        // with its port.
        simnet::SimService& c = Add(machine, "C");
        EXPECT_EQ((std::set<std::string>{Entry(a), Entry(b), Entry(c)}), client.Ask());
        node.Stop();
    }
}

}  // namespace
