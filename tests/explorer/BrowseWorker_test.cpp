// The browse thread: results in order, an abandoned browse's result never delivered, a stop
// during a browse of a silent service that returns and delivers nothing, and change notices
// handed on from the library's thread; a listing handed back for freeing gives its room to the
// next one without harm to it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/explorer/PlantNetwork.h"
#include "tests/explorer/ResultQueue.h"

namespace explorer_test {
namespace {

const wchar_t kMixer[] = L"\\\\CONTROL-ROOM\\Mixer";
const wchar_t kFiller[] = L"\\\\CONTROL-ROOM\\'Filler.A'";

explorer::BrowseRequest Request(const std::wstring& path)
{
    explorer::BrowseRequest r;
    r.path = path;
    r.force = true;
    return r;
}

TEST(BrowseWorker, AbandonedResultsAreDroppedAndTheNextOneArrives)
{
    PlantNetwork network;
    network.Services().Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS").SetSilent(true);
    ResultQueue results;
    explorer::BrowseWorker worker(results.Sink(), results.Notices());
    const std::uint64_t silent = worker.Submit(Request(kFiller));
    const std::uint64_t queued = worker.Submit(Request(L"\\\\PLANT-SOUTH"));
    const std::uint64_t wanted = worker.Submit(Request(kMixer));
    // Under way once the silent service has the version offer.
    ASSERT_TRUE(network.Services()
                    .Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS")
                    .WaitForMessagesReceived(1, std::chrono::seconds(30)));
    worker.Abandon(silent);  // under way: it runs to its time-out, its result is dropped
    worker.Abandon(queued);  // not yet run: never run
    std::unique_ptr<explorer::BrowseResult> first = results.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ticket, wanted);
    EXPECT_EQ(first->path, kMixer);
    EXPECT_EQ(first->hr, 0);
    EXPECT_EQ(first->rows.size(), 11u);
    EXPECT_FALSE(worker.Busy());
    EXPECT_FALSE(results.Next(std::chrono::milliseconds(0)));
}

TEST(BrowseWorker, StopDuringABrowseReturnsAndDeliversNothing)
{
    PlantNetwork network;
    network.Services().Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS").SetSilent(true);
    ResultQueue results;
    {
        explorer::BrowseWorker worker(results.Sink(), results.Notices());
        worker.Submit(Request(kFiller));
        worker.Submit(Request(kMixer));
        ASSERT_TRUE(network.Services()
                        .Service(L"CONTROL-ROOM", L"Filler.A", L"PROCESS")
                        .WaitForMessagesReceived(1, std::chrono::seconds(30)));
        EXPECT_TRUE(worker.Busy());
        const auto start = std::chrono::steady_clock::now();
        worker.Stop();  // the silent browse ends by its 2 s time-out; the browser is released
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(worker.Busy());
        worker.Submit(Request(kMixer));  // after the stop: ignored
    }
    EXPECT_FALSE(results.Next(std::chrono::milliseconds(0)));
}

TEST(BrowseWorker, AChangeNoticeReachesTheNoticeSink)
{
    PlantNetwork network;
    ResultQueue results;
    explorer::BrowseWorker worker(results.Sink(), results.Notices());
    worker.Submit(Request(kMixer));
    ASSERT_TRUE(results.Next());
    for (std::uint8_t type : {std::uint8_t{21}, std::uint8_t{23}}) {
        EXPECT_EQ(network.Services().Process(L"CONTROL-ROOM", L"Mixer").SendChangeNotice(type, kMixer), 1u);
        EXPECT_TRUE(results.WaitNotices(type == 21 ? 1 : 2)) << "notice " << int(type);
    }
}

TEST(BrowseWorker, ARetiredListingLendsItsRoomAndLeavesTheNextIntact)
{
    PlantNetwork network;
    ResultQueue results;
    explorer::BrowseWorker worker(results.Sink(), results.Notices());
    worker.Submit(Request(kMixer));
    std::unique_ptr<explorer::BrowseResult> first = results.Next();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rows.size(), 11u);
    std::vector<std::wstring> names, texts;
    for (const explorer::RecordRow& row : first->rows) {
        names.emplace_back(row.name);
        texts.emplace_back(row.text);
    }
    const explorer::RecordRow* room = first->rows.data();
    const wchar_t* textRoom = first->rows[0].name.data();
    // Freed on the worker's thread, ahead of the next browse, which reuses the room of the rows
    // and of their strings.
    worker.Retire(std::move(first->rows), std::move(first->text));
    first.reset();
    explorer::BrowseRequest again = Request(kMixer);
    again.expectedRows = names.size();
    worker.Submit(again);
    std::unique_ptr<explorer::BrowseResult> second = results.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rows.data(), room);
    EXPECT_EQ(second->rows[0].name.data(), textRoom);
    ASSERT_EQ(second->rows.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(second->rows[i].name, names[i]) << i;
        EXPECT_EQ(second->rows[i].text, texts[i]) << i;
    }
}

}  // namespace
}  // namespace explorer_test
