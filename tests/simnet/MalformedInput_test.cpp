// Whatever a client sends, a service neither crashes nor answers what it cannot read, and it
// goes on serving.
#include "BrowseRequest.h"
#include "MemoryConnection.h"

#include "simnet/ClassAdsService.h"
#include "simnet/DefaultPlant.h"
#include "simnet/ItemBrowserService.h"
#include "simnet/ProcessService.h"
#include "simnet/WireWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

using simnet::Bytes;
using simnet_test::Exchange;
using simnet_test::MemoryConnection;
using simnet_test::Request;

namespace {

// Searches only the first machine of the plant. The reference points into the caller's plant,
// which must therefore outlive it. A missing Mixer throws, so the test fails at once instead of
// running on nothing.
const simnet::PlantProcess& Mixer(const simnet::Plant& plant)
{
    for (const auto& p : plant.machines.at(0).processes) {
        if (p.name == L"Mixer")
            return p;
    }
    throw std::runtime_error("no Mixer");
}

}  // namespace

TEST(MalformedInput, CutRequestsAreNeverAnswered)
{
    const simnet::Plant plant = simnet::DefaultPlant();
    const simnet::PlantProcess& mixer = Mixer(plant);
    // The handlers rely on the order of Mixer's services: entry 0 goes to the process service and
    // entry 1 to the item browser.
    simnet::ProcessService pm(L"CONTROL-ROOM", mixer, mixer.services[0]);
    simnet::ItemBrowserService ib(mixer, mixer.services[1]);
    // One connection can serve both handlers because Exchange() empties it after each message.
    auto conn = std::make_shared<MemoryConnection>();
    const std::wstring wide = L"\\\\CONTROL-ROOM\\Mixer\\Recipes\\\u914D\u6599";
    const std::wstring item = std::wstring(5000, L'i');  // a four-byte header
    struct Case {
        simnet::ServiceHandler* handler;
        Bytes request;
    };
    const Case cases[] = {
        {&pm, Request(12, L"\\\\CONTROL-ROOM\\Mixer")},
        {&pm, Request(16, wide)},
        {&ib, Request(14, L"\\\\CONTROL-ROOM\\Mixer\\Tanks", &item)},
    };
    for (const Case& c : cases) {
        // Without this check, silence on the cut versions would prove nothing, as the handler
        // might not answer the request even when whole.
        ASSERT_FALSE(Exchange(*c.handler, conn, c.request).empty()) << "the whole request is answered";
        // Runs from the empty message up to one byte short of the whole, so it cuts inside type,
        // headers, strings and terminators alike.
        for (std::size_t cut = 0; cut < c.request.size(); ++cut) {
            const Bytes part(c.request.begin(), c.request.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_TRUE(Exchange(*c.handler, conn, part).empty()) << "cut at " << cut;
        }
    }
}

TEST(MalformedInput, RandomBytesLeaveEveryServiceWorking)
{
    const simnet::Plant plant = simnet::DefaultPlant();
    const simnet::PlantProcess& mixer = Mixer(plant);
    simnet::ProcessService pm(L"CONTROL-ROOM", mixer, mixer.services[0]);
    simnet::ItemBrowserService ib(mixer, mixer.services[1]);
    simnet::ClassAdsService ads(plant.advertised, simnet::PlantService());
    simnet::ServiceHandler* handlers[] = {&pm, &ib, &ads};
    const std::uint8_t types[] = {12, 14, 16, 253, 0x06, 0x08, 0x8F, 0};
    // The fixed seed gives the same messages on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    auto conn = std::make_shared<MemoryConnection>();
    for (simnet::ServiceHandler* h : handlers) {
        h->OnConnect(conn);
        for (int i = 0; i < 5000; ++i) {
            // Lengths run from 0 to 47, so empty messages are part of the mix.
            Bytes m(random() % 48);
            for (auto& b : m)
                b = static_cast<std::uint8_t>(random());
            // Even rounds get one of the listed first bytes; purely random ones would seldom get
            // past the type check.
            if (!m.empty() && i % 2 == 0)
                m[0] = types[random() % 8];
            // Header bytes that claim long strings, of every form.
            if (m.size() > 3 && i % 3 == 0)
                m[3] = static_cast<std::uint8_t>(0x04 | (random() & 0xFA));
            h->OnMessage(conn, m);
        }
        // Some random messages may have been answered. Those replies are thrown away here so that
        // the counts of exactly one below see only the final requests.
        conn->TakeSent();
        h->OnDisconnect(conn);
    }
    EXPECT_EQ(1u, Exchange(pm, conn, Request(16, L"\\\\CONTROL-ROOM\\Mixer")).size());
    const std::wstring noItem;
    EXPECT_EQ(1u, Exchange(ib, conn, Request(14, L"\\\\CONTROL-ROOM\\Mixer\\Tanks", &noItem)).size());
    EXPECT_EQ(1u, Exchange(ads, conn, {0x08}).size());
}
