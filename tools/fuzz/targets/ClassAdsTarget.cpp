// Class-ads replies (first byte: the service's version, then the message): a reply is taken
// whole or not at all; a reply the simulated service wrote is read as the machines it lists.
#include "tools/fuzz/FuzzTarget.h"
#include "qv/veltoXT/machineDiscovery/Machine.h"
#include "qv/veltoXT/machineDiscovery/ParseReply.h"
#include "qv/vks/Status.h"
#include "simnet/ClassAdsMessages.h"
#include "simnet/Plant.h"

namespace {

std::vector<simnet::Advertisement> Machines()
{
    simnet::Advertisement a;
    a.name = L"PC1";
    a.flags = 1;
    simnet::Advertisement b;
    b.name = L"Stra\u00DFe-\u20AC";
    b.flags = 8;
    b.hasDetails = true;
    b.detailName = L"detail";
    b.id.data1 = 0x12345678;
    return {a, b};
}

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    for (std::uint8_t version : {1, 2})
        for (std::uint8_t code : {0x86, 0x87})
            for (bool details : {false, true}) {
                fuzz::Bytes m = simnet::EncodeClassAdsReply(code, Machines(), details);
                m.insert(m.begin(), version);
                seeds.push_back(m);
            }
    return seeds;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint8_t version = data[0];
    const std::uint8_t* message = data + 1;
    const std::size_t length = size - 1;
    const std::size_t first = (length > 0 && message[0] == 0x86) ? 5 : 1;
    qv::veltoXT::machineDiscovery::ReceivedMachines received;
    qv::vks::Status outcome;
    qv::veltoXT::machineDiscovery::ParseReply(message, length, first, version, received, outcome);
    fuzz::Expect(outcome.Succeeded() || received.size() == 0, "a failed reply leaves no machines");
}

const fuzz::FuzzRegistration registration("classads", Seeds, Run);

}  // namespace
