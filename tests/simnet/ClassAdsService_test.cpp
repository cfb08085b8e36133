// The class-ads service: version exchange, both request codes, both reply forms, 0x8F.
#include "MemoryConnection.h"

#include "simnet/ClassAdsService.h"

#include <gtest/gtest.h>

#include <memory>

using simnet::Bytes;
using simnet_test::Exchange;
using simnet_test::MemoryConnection;

namespace {

simnet::Advertisement Plain(const wchar_t* name, std::uint32_t flags)
{
    simnet::Advertisement a;
    a.name = name;
    a.flags = flags;
    return a;
}

simnet::Advertisement Detailed()
{
    simnet::Advertisement a = Plain(L"N", 0x1);
    a.hasDetails = true;
    a.detailName = L"\u00C4";  // UTF-8 C3 84
    a.id.data1 = 0x5DCB1616;
    a.id.data2 = 0x8ADE;
    a.id.data3 = 0x4496;
    a.id.data4 = {0x8D, 0x70, 0x89, 0x5D, 0x84, 0x03, 0x4A, 0x17};
    return a;
}

const Bytes kOffer = {0xFD, 0x04, 0x01, 0x02, 0x03, 0x04};

// Entry of "N" with flags 1 and no details.
const Bytes kPlainN = {
    0x07, 0x00, 0x00, 0x00,  // entry length 7
    0x08, 'N',  0x00,        // name
    0x01, 0x00, 0x00, 0x00,  // flags, bit 3 clear
};
// Entry of "N" with its details.
const Bytes kDetailedN = {
    0x21, 0x00, 0x00, 0x00,                          // entry length 33
    0x08, 'N',  0x00,                                // name
    0x09, 0x00, 0x00, 0x00,                          // flags 1 | 8: details follow
    0x1A, 0x00, 0x00, 0x00,                          // details block 26 bytes, counting this word
    0x02, 0x00, 0x00, 0x00, 0xC3, 0x84,              // detail name, UTF-8
    0x16, 0x16, 0xCB, 0x5D, 0xDE, 0x8A, 0x96, 0x44,  // id: Data1, Data2, Data3 little-endian
    0x8D, 0x70, 0x89, 0x5D, 0x84, 0x03, 0x4A, 0x17,  // Data4
};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(ClassAdsService, AnswersOfferAndBothRequestCodes)
{
    simnet::PlantService config;
    simnet::ClassAdsService ads({Detailed(), Plain(L"\u6771", 0x8)}, config);
    auto conn = std::make_shared<MemoryConnection>();
    EXPECT_EQ((std::vector<Bytes>{{0xFE, 0x01, 0x02}}), Exchange(ads, conn, kOffer));

    const Bytes wideEntry = {0x09, 0x00, 0x00, 0x00, 0x12, 0x71, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // 0x06: no details anywhere, bit 3 cleared even where the plant set it.
    EXPECT_EQ((std::vector<Bytes>{Concat({{0x87}, kPlainN, wideEntry})}), Exchange(ads, conn, {0x06}));
    // 0x08: the details a machine has; one without details keeps bit 3 clear.
    EXPECT_EQ((std::vector<Bytes>{Concat({{0x87}, kDetailedN, wideEntry})}), Exchange(ads, conn, {0x08}));

    ads.SetReplyCode(0x86);
    ads.SetAdvertised({Plain(L"N", 1)});
    EXPECT_EQ((std::vector<Bytes>{Concat({{0x86, 0x01, 0x00, 0x00, 0x00}, kPlainN})}), Exchange(ads, conn, {0x08}));
    ads.SetAdvertised({});
    EXPECT_EQ((std::vector<Bytes>{{0x86, 0x00, 0x00, 0x00, 0x00}}), Exchange(ads, conn, {0x06}));

    ads.SetVersionChoice(1);
    EXPECT_EQ((std::vector<Bytes>{{0xFE, 0x01, 0x01}}), Exchange(ads, conn, kOffer));
}

TEST(ClassAdsService, AsksFirstPerConnectionAndOnDemand)
{
    simnet::PlantService config;
    config.classAdsAskFirst = true;
    simnet::ClassAdsService ads({Plain(L"N", 1)}, config);
    auto a = std::make_shared<MemoryConnection>(1);
    auto b = std::make_shared<MemoryConnection>(2);
    ads.OnConnect(a);
    ads.OnConnect(b);
    const std::vector<Bytes> ask = {{0x8F}};
    const std::vector<Bytes> reply = {Concat({{0x87}, kPlainN})};
    EXPECT_EQ(ask, Exchange(ads, a, {0x08}));
    EXPECT_EQ(reply, Exchange(ads, a, {0x08}));
    EXPECT_EQ(ask, Exchange(ads, b, {0x06})) << "each connection is asked once";
    EXPECT_EQ(reply, Exchange(ads, b, {0x06}));

    EXPECT_EQ(2u, ads.AskForRequest());
    EXPECT_EQ(ask, a->TakeSent());
    EXPECT_EQ(ask, b->TakeSent());
    ads.OnDisconnect(b);
    EXPECT_EQ(1u, ads.AskForRequest());
}

TEST(ClassAdsService, IgnoresWhatItDoesNotKnow)
{
    simnet::ClassAdsService ads({Plain(L"N", 1)}, simnet::PlantService());
    auto conn = std::make_shared<MemoryConnection>();
    for (const Bytes& in : {Bytes{}, Bytes{0x07}, Bytes{0x86, 0x00}, Bytes{0xFE, 0x01, 0x02}}) {
        EXPECT_TRUE(Exchange(ads, conn, in).empty());
    }
    const auto log = ads.Requests().Snapshot();
    ASSERT_EQ(4u, log.size());
    EXPECT_TRUE(log[0].malformed);
    EXPECT_EQ((Bytes{0x07}), log[1].raw);
}
