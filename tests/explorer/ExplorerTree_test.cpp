// The tree over the real browser and the default plant: lazy loads level by level, item nodes
// whose kind lives in their parent's listing, error nodes and their retry, and a refresh that
// keeps what stays, drops what went and names the rows that changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/explorer/PlantNetwork.h"
#include "tests/explorer/TreeLoad.h"

namespace explorer_test {
namespace {

using explorer::kNoNode;
using explorer::kRootNode;
using explorer::NodeState;
using ::testing::Contains;

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);

class ExplorerTreeTest : public ::testing::Test {
protected:
    explorer::NodeId Open(explorer::NodeId parent, const std::wstring& path)
    {
        const explorer::NodeId node = ChildNamed(tree_, parent, path);
        EXPECT_NE(node, kNoNode) << "no child " << ::testing::PrintToString(path);
        if (node != kNoNode)
            LoadNode(tree_, worker_, results_, node);
        return node;
    }

    PlantNetwork network_;
    ResultQueue results_;
    explorer::BrowseWorker worker_{results_.Sink(), results_.Notices()};
    explorer::ExplorerTree tree_;
};

TEST_F(ExplorerTreeTest, LoadsEachLevelWhenItIsOpened)
{
    ASSERT_TRUE(worker_.HasBrowser());
    EXPECT_TRUE(tree_.Node(kRootNode).children.empty());
    LoadNode(tree_, worker_, results_, kRootNode);
    const auto machines = ChildPaths(tree_, kRootNode);
    for (const wchar_t* m : {L"\\\\CONTROL-ROOM", L"\\\\PLANT-NORTH", L"\\\\PLANT-SOUTH", L"\\\\OFFLINE-7"})
        EXPECT_THAT(machines, Contains(std::wstring(m)));

    const explorer::NodeId control = ChildNamed(tree_, kRootNode, L"\\\\CONTROL-ROOM");
    ASSERT_NE(control, kNoNode);
    EXPECT_EQ(tree_.Node(control).state, NodeState::Unloaded);  // nothing below it yet
    EXPECT_TRUE(tree_.Node(control).children.empty());
    LoadNode(tree_, worker_, results_, control);
    // The process managers, with the name that needs quotes quoted; hidden services are no nodes.
    EXPECT_EQ(ChildPaths(tree_, control),
              (std::vector<std::wstring>{L"\\\\CONTROL-ROOM\\Mixer", L"\\\\CONTROL-ROOM\\'Filler.A'"}));

    const explorer::NodeId mixer = Open(control, L"\\\\CONTROL-ROOM\\Mixer");
    ASSERT_NE(mixer, kNoNode);
    EXPECT_EQ(tree_.Node(mixer).state, NodeState::Loaded);
    EXPECT_EQ(tree_.Node(mixer).rows.size(), 11u);  // the records GetNext shows
    const auto below = ChildPaths(tree_, mixer);
    EXPECT_THAT(below, Contains(std::wstring(L"\\\\CONTROL-ROOM\\Mixer\\Tanks")));
    EXPECT_THAT(below, Contains(std::wstring(L"\\\\PLANT-SOUTH")));
    EXPECT_EQ(std::count(below.begin(), below.end(), L"\\\\CONTROL-ROOM\\Mixer\\Setpoint"), 0);  // a leaf
}

TEST_F(ExplorerTreeTest, AnItemNodeIsListedAfterTheBrowserListedElsewhere)
{
    LoadNode(tree_, worker_, results_, kRootNode);
    const explorer::NodeId control = Open(kRootNode, L"\\\\CONTROL-ROOM");
    const explorer::NodeId mixer = Open(control, L"\\\\CONTROL-ROOM\\Mixer");
    Open(kRootNode, L"\\\\PLANT-NORTH");  // the browser's records are now another machine's
    // Tanks is an item-browser record of Mixer's listing: only that listing gives it its kind.
    const explorer::NodeId tanks = Open(mixer, L"\\\\CONTROL-ROOM\\Mixer\\Tanks");
    ASSERT_NE(tanks, kNoNode);
    EXPECT_EQ(tree_.Node(tanks).hr, 0);
    EXPECT_EQ(ChildPaths(tree_, tanks), (std::vector<std::wstring>{L"\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1",
                                                                   L"\\\\CONTROL-ROOM\\Mixer\\Tanks\\T2"}));
    EXPECT_EQ(tree_.Node(tanks).rows.size(), 3u);
    // And one level deeper, after a detour again.
    Open(kRootNode, L"\\\\PLANT-SOUTH");
    const explorer::NodeId t1 = Open(tanks, L"\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1");
    ASSERT_NE(t1, kNoNode);
    ASSERT_EQ(tree_.Node(t1).rows.size(), 1u);
    EXPECT_EQ(tree_.Node(t1).rows[0].name, L"\\\\CONTROL-ROOM\\Mixer\\Tanks\\T1\\Temperature");
}

TEST_F(ExplorerTreeTest, FailuresAreErrorNodesThatARetryMends)
{
    LoadNode(tree_, worker_, results_, kRootNode);
    const explorer::NodeId offline = Open(kRootNode, L"\\\\OFFLINE-7");  // advertised, served by nobody
    ASSERT_NE(offline, kNoNode);
    EXPECT_EQ(tree_.Node(offline).state, NodeState::Failed);
    EXPECT_LT(tree_.Node(offline).hr, 0);

    const explorer::NodeId control = Open(kRootNode, L"\\\\CONTROL-ROOM");
    const explorer::NodeId mixer = Open(control, L"\\\\CONTROL-ROOM\\Mixer");
    const explorer::NodeId broken = Open(mixer, L"\\\\CONTROL-ROOM\\Mixer\\Broken");
    ASSERT_NE(broken, kNoNode);
    EXPECT_EQ(tree_.Node(broken).state, NodeState::Failed);
    EXPECT_EQ(tree_.Node(broken).hr, kFailed);
    EXPECT_TRUE(tree_.Node(broken).rows.empty());

    // The service mends its listing: the retry loads the node.
    simnet::Listing mended;
    mended.path = L"\\\\CONTROL-ROOM\\Mixer\\Broken";
    simnet::PlantRecord rec;
    rec.fieldMask = simnet::kFieldName | simnet::kFieldType;
    rec.name = L"\\\\CONTROL-ROOM\\Mixer\\Broken\\Fixed";
    rec.type = 8;
    mended.records.push_back(rec);
    network_.Services().Process(L"CONTROL-ROOM", L"Mixer").SetListing(mended);
    LoadNode(tree_, worker_, results_, broken, true);
    EXPECT_EQ(tree_.Node(broken).state, NodeState::Loaded);
    ASSERT_EQ(tree_.Node(broken).rows.size(), 1u);
    EXPECT_EQ(tree_.Node(broken).rows[0].name, rec.name);
}

TEST_F(ExplorerTreeTest, ARefreshKeepsNodesThatStayAndMarksWhatChanged)
{
    LoadNode(tree_, worker_, results_, kRootNode);
    const explorer::NodeId control = Open(kRootNode, L"\\\\CONTROL-ROOM");
    const explorer::NodeId mixer = Open(control, L"\\\\CONTROL-ROOM\\Mixer");
    const explorer::NodeId tanks = Open(mixer, L"\\\\CONTROL-ROOM\\Mixer\\Tanks");
    const explorer::NodeId valves = ChildNamed(tree_, mixer, L"\\\\CONTROL-ROOM\\Mixer\\Valves");
    ASSERT_NE(tanks, kNoNode);
    ASSERT_NE(valves, kNoNode);
    EXPECT_TRUE(ChangedNames(tree_, mixer).empty());  // a first load marks nothing

    // Tanks' text changes, Valves goes, Silo comes.
    simnet::Listing listing = PlantNetwork::MixerListing(L"\\\\CONTROL-ROOM\\Mixer");
    for (auto it = listing.records.begin(); it != listing.records.end();) {
        if (it->name == L"\\\\CONTROL-ROOM\\Mixer\\Tanks")
            it->text = L"tanks, cleaned";
        it = it->name == L"\\\\CONTROL-ROOM\\Mixer\\Valves" ? listing.records.erase(it) : std::next(it);
    }
    simnet::PlantRecord silo;
    silo.fieldMask = simnet::kFieldName | simnet::kFieldType | simnet::kFieldSeparator;
    silo.name = L"\\\\CONTROL-ROOM\\Mixer\\Silo";
    silo.separator = {L'\\', 0, 0};
    silo.type = 5;
    listing.records.push_back(silo);
    network_.Services().Process(L"CONTROL-ROOM", L"Mixer").SetListing(listing);

    const explorer::TreeChange change = LoadNode(tree_, worker_, results_, mixer, true);
    EXPECT_EQ(change.node, mixer);
    EXPECT_EQ(ChangedNames(tree_, mixer),
              (std::set<std::wstring>{L"\\\\CONTROL-ROOM\\Mixer\\Tanks", L"\\\\CONTROL-ROOM\\Mixer\\Silo"}));
    // Tanks keeps its node and what was loaded below it; Valves is gone; Silo is new.
    EXPECT_EQ(ChildNamed(tree_, mixer, L"\\\\CONTROL-ROOM\\Mixer\\Tanks"), tanks);
    EXPECT_EQ(tree_.Node(tanks).children.size(), 2u);
    EXPECT_EQ(change.removed, std::vector<explorer::NodeId>{valves});
    EXPECT_FALSE(tree_.Node(valves).alive);
    EXPECT_EQ(tree_.Find(L"\\\\CONTROL-ROOM\\Mixer\\Valves"), kNoNode);
    ASSERT_EQ(change.added.size(), 1u);
    EXPECT_EQ(tree_.Node(change.added[0]).path, silo.name);
    // Once the marks end, the listing the refresh compared with is handed back and nothing is marked.
    std::vector<explorer::RetiredListing> forgotten = tree_.ForgetChanges();
    ASSERT_EQ(forgotten.size(), 1u);
    EXPECT_EQ(forgotten[0].rows.size(), 11u);
    EXPECT_TRUE(ChangedNames(tree_, mixer).empty());
    // A refresh with no change marks nothing.
    LoadNode(tree_, worker_, results_, mixer, true);
    EXPECT_TRUE(ChangedNames(tree_, mixer).empty());
}

}  // namespace
}  // namespace explorer_test
