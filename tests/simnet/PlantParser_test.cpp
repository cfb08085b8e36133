// The plant format: what a description turns into, and the line its mistakes are reported at.
#include "simnet/PlantParser.h"

#include <gtest/gtest.h>

#include <string>

// Checks the plant parser from both sides: one long description that must turn into the expected
// structures, and a table of faulty ones that must each be refused. The first test parses a single
// text and walks down the result, from advertisements to machines, then one process with its
// services, listing, records, items and resolutions, asserting each count before an element is
// indexed. The second parses each bad text on its own and looks only at the PlantError thrown, its
// line number and its message. The tests share no state, so they can run in either order.
TEST(PlantParser, BuildsMachinesProcessesListingsAndAdvertisements)
{
    // The text mixes forms that must all be accepted: a UTF-8 byte order mark before the first
    // comment, one line ending in \r\n among \n ones, and a last line with no newline. Inside
    // quotes a doubled quote stands for one, so "my ""proc""" is read as my "proc". A record
    // belongs to the listing opened above it, and a service to the process above it, so moving a
    // line changes where its result lands.
    const simnet::Plant plant = simnet::ParsePlant(
        "\xEF\xBB\xBF# comment\n"
        "advertise A flags=0x9 detail=\"Halle \xE2\x80\x93 1\" id={5DCB1616-8ADE-4496-8D70-895D84034A17}\n"
        "advertise B\n"
        "machine A local\r\n"
        "  process \"my \"\"proc\"\"\"\n"
        "  service PROCESS version=1 protocol=1+2\n"
        "  service CLASSADS reply=0x86 ask=first\n"
        "  listing \"\\\\A\\P\" reply=19 status=0x80004005 chunk=3\n"
        "  record type=8 name=\"\\\\A\\P\\x\" sep=\\ number=4294967295 word1=1 word2=2 word3=3 word4=4"
        " quad1=0xFFFFFFFFFFFFFFFF quad2=2 quad3=3 extra=\"0=1\" text=ab textlen=5 data=00fF fixed=70 pad=2 "
        "reserved=7\n"
        "  record mask=0x3 type=1\n"
        "  generate count=3 type=8 name=\"N{n}\" number={n}\n"
        "  items I\n"
        "  resolve \"\\\\A\\P\" machine=A process=Q service=ZEZIRIVADI_BROWSER item=\"\"\n"
        "  resolve X status=-1\n"
        "  resolve Y machine=A process=\"\" service=\n"
        "machine B");
    ASSERT_EQ(2u, plant.advertised.size());
    const simnet::Advertisement& a = plant.advertised[0];
    EXPECT_EQ(L"A", a.name);
    EXPECT_EQ(0x9u, a.flags);
    EXPECT_TRUE(a.hasDetails);
    EXPECT_EQ(L"Halle \u2013 1", a.detailName);
    // The first three groups of the GUID are read as numbers, the rest byte by byte as written:
    // 8D70-895D84034A17 starts data4 with 0x8D and ends it with 0x17.
    EXPECT_EQ(0x5DCB1616u, a.id.data1);
    EXPECT_EQ(0x8ADE, a.id.data2);
    EXPECT_EQ(0x4496, a.id.data3);
    EXPECT_EQ(0x8D, a.id.data4[0]);
    EXPECT_EQ(0x17, a.id.data4[7]);
    EXPECT_FALSE(plant.advertised[1].hasDetails);

    ASSERT_EQ(2u, plant.machines.size());
    EXPECT_TRUE(plant.machines[0].local);
    EXPECT_FALSE(plant.machines[1].local);
    ASSERT_EQ(1u, plant.machines[0].processes.size());
    const simnet::PlantProcess& p = plant.machines[0].processes[0];
    EXPECT_EQ(L"my \"proc\"", p.name);
    ASSERT_EQ(2u, p.services.size());
    EXPECT_EQ(1, p.services[0].version);
    EXPECT_EQ(simnet::kProtocolLegacy | simnet::kProtocolXT, p.services[0].protocols);
    EXPECT_EQ(0x86, p.services[1].classAdsReply);
    EXPECT_TRUE(p.services[1].classAdsAskFirst);

    ASSERT_EQ(1u, p.listings.size());
    const simnet::Listing& l = p.listings[0];
    EXPECT_EQ(L"\\\\A\\P", l.path);
    EXPECT_EQ(19, l.replyType);
    // The status is a signed field, but hex may use all 32 bits: 0x80004005 keeps its bit pattern
    // and becomes -2147467259.
    EXPECT_EQ(static_cast<std::int32_t>(0x80004005), l.status);
    EXPECT_EQ(3u, l.chunk);
    // Two record lines and a generate with count=3 make five, in the order of the text. {n} runs
    // from 1, so the generated records sit at indexes 2 to 4 and the last is N3 with number 3.
    ASSERT_EQ(5u, l.records.size());
    const simnet::PlantRecord& r = l.records[0];
    EXPECT_EQ(0x7EFFu, r.fieldMask) << "every given field sets its bit";
    EXPECT_EQ(L'\\', r.separator[0]);
    EXPECT_EQ(0, r.separator[1]);
    EXPECT_EQ(0xFFFFFFFFu, r.number);
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, r.quad1);
    // textlen repeats the given text until the length is reached, cutting the last copy: "ab" at 5
    // gives "ababa".
    EXPECT_EQ(L"ababa", r.text);
    EXPECT_EQ((simnet::Bytes{0x00, 0xFF}), r.data);
    EXPECT_EQ(70u, r.fixedSize);
    EXPECT_EQ(2u, r.framePadding);
    EXPECT_EQ(7, r.reservedFill);
    EXPECT_EQ(0x3u, l.records[1].fieldMask) << "mask replaces the derived bits";
    EXPECT_EQ(1, l.records[1].type);
    EXPECT_EQ(L"N3", l.records[4].name);
    EXPECT_EQ(3u, l.records[4].number);

    ASSERT_EQ(1u, p.items.size());
    EXPECT_EQ(19, p.items[0].replyType);
    ASSERT_EQ(3u, p.resolutions.size());
    // An item given as "" still counts as given; the flag tells it from an item left out, which an
    // empty path alone could not.
    EXPECT_TRUE(p.resolutions[0].hasItemPath);
    EXPECT_EQ(L"", p.resolutions[0].itemPath);
    // A status of -1 stands alone, without machine, process or service. With status=0 all three
    // keys are required, as a case in the next test shows.
    EXPECT_EQ(-1, p.resolutions[1].status);
    // Fields given empty are sent empty, as a service that resolves to nowhere does.
    const simnet::Resolution& nowhere = p.resolutions[2];
    EXPECT_EQ(0, nowhere.status);
    EXPECT_EQ(L"A", nowhere.machine);
    EXPECT_EQ(L"", nowhere.process);
    EXPECT_EQ(L"", nowhere.service);
}

TEST(PlantParser, ReportsTheFailingLine)
{
    struct Case {
        const char* text;
        std::size_t line;
        const char* fragment;
    };
    const Case cases[] = {
        {"process P", 1, "outside a machine"},
        {"machine A\nservice S", 2, "outside a process"},
        {"machine A\nprocess P\nrecord type=1", 3, "outside a listing"},
        {"machine A\n\n# note\nmachine a", 4, "named twice"},
        {"machine A local\nmachine B local", 2, "second local"},
        {"machine A\nprocess P\nservice S\nservice s", 4, "named twice"},
        {"machine A\nprocess P\nlisting X\nlisting x", 4, "named twice"},
        {"machine A\nprocess P\nlisting X\nrecord type=65536", 4, "out of range"},
        {"machine A\nprocess P\nlisting X\nrecord number=-1", 4, "out of range"},
        {"machine A\nprocess P\nlisting X\nrecord colour=red", 4, "unknown record key"},
        {"machine A\nprocess P\nlisting X\nrecord data=ABC", 4, "even number"},
        {"machine A\nprocess P\nlisting X\nrecord sep=abcd", 4, "three characters"},
        {"machine A\nprocess P\nlisting X\nrecord fixed=60", 4, "at least 68"},
        {"machine A\nprocess P\nlisting X\nrecord name=\"open", 4, "closing quote"},
        {"machine A\nprocess P\nlisting X\nrecord name=\xC3", 4, "UTF-8"},
        {"machine A\nprocess P\nlisting X reply=18", 3, "17 or 19"},
        {"machine A\nprocess P\nservice S protocol=3", 3, "protocol"},
        {"machine A\nprocess P\nresolve X machine=A", 3, "needs machine, process and service"},
        {"machine A\nprocess P\nresolve X machine=A process= status=0", 3, "needs machine, process and service"},
        {"advertise A detail=x", 1, "both detail and id"},
        {"advertise A detail=x id={5DCB1616-8ADE-4496-8D70-895D84034A1}", 1, "bad GUID"},
        {"machine", 1, "needs a name"},
        {"machine \"A B\"", 1, "no blanks"},
        {"machine A address=198.18.0", 1, "bad address '198.18.0'"},
        {"machine A address=198.18.0.1.2", 1, "bad address"},
        {"machine A address=198.18.0.256", 1, "above 255"},
        {"machine A address=198.18.0.010", 1, "leading zero"},
        {"machine A address=198.18.x.1", 1, "bad address"},
        {"machine A address=198.18..1", 1, "bad address"},
        {"machine A address=", 1, "bad address"},
        {"machine A address=0.0.0.0", 1, "unspecified"},
        {"machine A address=239.1.1.1", 1, "not a unicast"},
        {"machine A address=10.0.0.1 address=10.0.0.2", 1, "unexpected 'address=10.0.0.2'"},
        {"machine A port=1", 1, "unexpected 'port=1'"},
        {"machine A\nprocess P\nlisting X\ngenerate type=1", 4, "count=N"},
        {"frobnicate", 1, "unknown directive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            simnet::ParsePlant(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const simnet::PlantError& e) {
            EXPECT_EQ(c.line, e.Line());
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.fragment)) << e.what();
            // Finding the prefix at position 0 means the message starts with it, so the line
            // number in the text must agree with Line().
            EXPECT_EQ(0u, std::string(e.what()).find("line " + std::to_string(c.line) + ": ")) << e.what();
        }
    }
}
