// The browser's connections against services the test scripts: the version offer and its
// repetition after a loss, both framings, time-outs, losses, late replies and change notices.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "BrowseNetwork.h"
#include "simnet/ServiceMessages.h"
#include "tests/support/ReleaseAssertLog.h"

namespace browser_net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::wstring kScriptPath = PathOf(L"\\Script");
// A reply the connection cannot read: a framing it does not know, a list cut short.
constexpr std::int32_t kUnreadable = static_cast<std::int32_t>(0x8ABC7014u);

// Script's process manager resolves every path to itself and lists `records` for any request 12.
void ListThroughScript(BrowseNetwork& net, std::uint8_t version, std::vector<simnet::PlantRecord> records)
{
    net.Script().SetReply(AnswerWith(version, [version, records](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        if (r.type == 12)
            return std::vector<simnet::Bytes>{RecordList(r.path, records, version)};
        return std::vector<simnet::Bytes>{};
    }));
}

// A client callback that counts change notices.
class ChangeCallback final : public IServerCallBack {
public:
    ChangeCallback()
        : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    ~ChangeCallback() { CloseHandle(event_); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnServerChanged() override
    {
        ++calls;
        SetEvent(event_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t) override { return E_NOTIMPL; }
    bool WaitForCall() { return WaitForSingleObject(event_, 10000) == WAIT_OBJECT_0; }

    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};

private:
    HANDLE event_;
};

TEST(VersionOffer, PrecedesTheFirstRequestAndFollowsEveryLoss)
{
    BrowseNetwork net;
    ListThroughScript(net, 2, {Record(kScriptPath + L"\\a", 8)});
    Browser browser;
    ASSERT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);

    std::vector<simnet::ServiceRequest> log = net.Script().Requests().Snapshot();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].raw, (simnet::Bytes{0xFD, 0x02, 0x01, 0x02}));
    // 16, u16 1, the path in one-byte characters under a one-byte header.
    simnet::Bytes resolve = {16, 0x01, 0x00, static_cast<std::uint8_t>(kScriptPath.size() << 3)};
    for (wchar_t c : kScriptPath)
        resolve.push_back(static_cast<std::uint8_t>(c));
    resolve.push_back(0);
    EXPECT_EQ(log[1].raw, resolve);
    simnet::Bytes list = resolve;
    list[0] = 12;
    EXPECT_EQ(log[2].raw, list);

    // Connected and chosen: the next request goes alone.
    ASSERT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), S_OK);
    log = net.Script().Requests().Snapshot();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].type, 12);

    // After a loss the connection starts over and offers the versions again.
    simnet::SimService& transport = net.Transport("Script", "PROCESS");
    transport.DropConnections();
    ASSERT_TRUE(transport.WaitForConnections(1, milliseconds(10000)));
    ASSERT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), S_OK);
    log = net.Script().Requests().Snapshot();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4].type, 253);
    EXPECT_EQ(log[5].type, 12);
    EXPECT_EQ(ReadAll(browser.Get()).size(), 1u);
}

// A version choice ends only the offer it answers: one that comes while a request is awaited (a
// late answer to an earlier offer, a service that repeats itself) ends nothing.
TEST(VersionOffer, AChoiceOutsideAnOfferEndsNothing)
{
    const std::vector<simnet::PlantRecord> records = {Record(kScriptPath + L"\\a", 8)};
    const struct {
        const char* name;
        bool listFollows;
        std::int32_t hr;
        std::size_t records;
    } cases[] = {
        {"a choice alone", false, kTimedOut, 0},
        {"a choice before the list", true, S_OK, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseNetwork net;
        const bool listFollows = c.listFollows;
        net.Script().SetReply(AnswerWith(2, [listFollows, records](const simnet::Bytes& m) {
            const RequestPaths r = ParseRequest(m);
            if (r.type == 16)
                return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
            std::vector<simnet::Bytes> answers = {simnet::EncodeVersionChoice(2)};
            if (listFollows)
                answers.push_back(RecordList(r.path, records, 2));
            return answers;
        }));
        Browser browser;
        EXPECT_EQ(browser->Browse(kScriptPath.c_str()), c.hr);
        EXPECT_EQ(ReadAll(browser.Get()).size(), c.records);
    }
}

// Every field of a record through both framings, with a longer fixed part, reserved bytes that
// are not zero and (version 2) padding inside the frame; the next record must still be found.
TEST(Framing, BothVersionsCarryEveryFieldAndFindTheNextRecord)
{
    for (std::uint8_t version : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(version));
        BrowseNetwork net;
        simnet::PlantRecord rich = Record(kScriptPath + L"\\rich", 8, 77);
        rich.fieldMask |= simnet::kFieldExtra | simnet::kFieldText | simnet::kFieldData | simnet::kFieldQuad3;
        rich.extra = L"0=3,y=2000";
        rich.text = std::wstring(5000, L'x') + L"\u00e9\u65e5";  // four-byte header, UTF-16
        rich.data = {1, 2, 3, 4, 5};
        rich.quad3 = 0x1122334455667788ull;
        rich.fixedSize = 80;
        rich.reservedFill = 0xAB;
        if (version == 2)
            rich.framePadding = 7;
        simnet::PlantRecord empty;  // field mask 0: no strings, fixed fields from the wire
        empty.number = 99;
        empty.type = 8;
        ListThroughScript(net, version, {rich, empty, Record(kScriptPath + L"\\next", 8, 3)});

        Browser browser;
        ASSERT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);
        const std::vector<SeenRecord> seen = ReadAll(browser.Get());
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].name, kScriptPath + L"\\rich");
        EXPECT_EQ(seen[0].number, 77u);
        EXPECT_EQ(seen[0].extra, L"0=3,y=2000");
        EXPECT_EQ(seen[0].text, rich.text);
        EXPECT_EQ(seen[0].data, rich.data);
        EXPECT_EQ(seen[0].dataLength, 5u);
        EXPECT_EQ(seen[1].fieldMask, 0u);
        EXPECT_TRUE(seen[1].name.empty());
        EXPECT_EQ(seen[2].name, kScriptPath + L"\\next");
        EXPECT_EQ(seen[2].number, 3u);

        BrowseRecord rec{};
        ASSERT_EQ(browser->BrowseEx(kScriptPath.c_str(), false), S_OK);  // short cut: from the first again
        ASSERT_EQ(browser->GetNextAll(BrowseFieldQuad3, &rec), S_OK);
        EXPECT_EQ(rec.fieldMask, static_cast<std::uint32_t>(BrowseFieldQuad3));
        EXPECT_EQ(rec.Quad3, 0x1122334455667788ull);
    }
}

// A choice of a framing we cannot read, whether it answers the offer or comes while a list is
// awaited, fails the request and drops the connection: nothing more is sent on it, and the next
// browse connects afresh and offers the versions again.
TEST(Framing, AVersionOtherThanOneOrTwoFailsTheRequestAndDropsTheConnection)
{
    const std::vector<simnet::PlantRecord> records = {Record(kScriptPath + L"\\a", 8)};
    for (const bool answeringTheOffer : {true, false}) {
        for (const std::uint8_t bad : {0, 3, 255}) {
            SCOPED_TRACE(std::string(answeringTheOffer ? "answering the offer" : "while a list is awaited") +
                         ", version " + std::to_string(bad));
            BrowseNetwork net;
            auto first = std::make_shared<std::atomic<bool>>(true);
            net.Script().SetReply([answeringTheOffer, bad, first, records](const simnet::Bytes& m) {
                const bool refuse = first->load();
                if (!m.empty() && m[0] == 253)
                    return std::vector<simnet::Bytes>{
                        simnet::EncodeVersionChoice(refuse && answeringTheOffer ? bad : 2)};
                const RequestPaths r = ParseRequest(m);
                if (r.type == 16)
                    return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
                first->store(false);
                if (refuse && !answeringTheOffer)
                    return std::vector<simnet::Bytes>{simnet::EncodeVersionChoice(bad)};
                return std::vector<simnet::Bytes>{RecordList(r.path, records, 2)};
            });
            Browser browser;
            EXPECT_EQ(browser->Browse(kScriptPath.c_str()), kUnreadable);  // not the time-out's code
            EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
            const std::size_t before = net.Script().Requests().Count();
            EXPECT_EQ(before, answeringTheOffer ? 1u : 3u);  // the offer alone, or offer, 16 and 12
            first->store(false);

            ASSERT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);
            EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{kScriptPath + L"\\a"});
            const std::vector<simnet::ServiceRequest> log = net.Script().Requests().Snapshot();
            ASSERT_GT(log.size(), before + 1);
            EXPECT_EQ(log[before].type, 253);
            EXPECT_NE(log[before].connection, log[0].connection);
            EXPECT_EQ(log.back().type, 12);
        }
    }
}

TEST(Timeouts, AServiceThatNeverAnswersTimesOut)
{
    BrowseNetwork net;
    // Silent after the resolution: the list request is sent and never answered.
    net.Script().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        return std::vector<simnet::Bytes>{};
    }));
    // The settings were read once, by the program's first browser: a change now has no effect.
    WriteTimeoutSettings(30);
    Browser browser;
    WriteTimeoutSettings(kProcManTimeoutSeconds);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(browser->Browse(kScriptPath.c_str()), kTimedOut);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_GE(took.count(), 1000 * kProcManTimeoutSeconds - 50);
    EXPECT_LT(took.count(), 1000 * kProcManTimeoutSeconds + 3000);

    // An unanswered version offer: the request itself is never sent.
    BrowseNetwork quiet;
    quiet.Script().SetReply([](const simnet::Bytes&) { return std::vector<simnet::Bytes>{}; });
    Browser second;
    EXPECT_EQ(second->Browse(kScriptPath.c_str()), kTimedOut);
    const std::vector<simnet::ServiceRequest> log = quiet.Script().Requests().Snapshot();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, 253);
}

TEST(Timeouts, AConnectionLostInFlightEndsTheRequestAtOnce)
{
    BrowseNetwork net;
    // Resolved to Script's item browser, whose time-out is the long one; it drops the connection
    // when the list request arrives.
    net.Script().SetReply(AnswerWith(2, [](const simnet::Bytes& m) {
        return std::vector<simnet::Bytes>{ResolveToScript(ParseRequest(m).path, L"ZEZIRIVADI_BROWSER")};
    }));
    net.ScriptItems().SetDropOn(14);
    Browser browser;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(browser->Browse(kScriptPath.c_str()), kConnectionLost);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), 1000 * kCtrlEnvTimeoutSeconds - 2000);
    EXPECT_EQ(net.ScriptItems().Requests().Count(), 2u);  // the offer and the request
}

// A browse that failed is browsed again when retried; one that succeeded is answered from its
// list until forced.
TEST(Retries, OnlyASuccessfulBrowseIsShortCut)
{
    enum class Failure { ServiceStatus, Silence, Drop };
    const struct {
        const char* name;
        Failure failure;
        std::int32_t hr;
    } cases[] = {
        {"the service's status", Failure::ServiceStatus, simnet::kStatusNoSuchPath},
        {"a time-out", Failure::Silence, kTimedOut},
        {"a lost connection", Failure::Drop, kConnectionLost},
    };
    const std::vector<simnet::PlantRecord> records = {Record(kScriptPath + L"\\a", 8)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failing = std::make_shared<std::atomic<bool>>(true);
        BrowseNetwork net;
        const Failure failure = c.failure;
        const std::int32_t hr = c.hr;
        net.Script().SetReply(AnswerWith(2, [failing, failure, hr, records](const simnet::Bytes& m) {
            const RequestPaths r = ParseRequest(m);
            if (r.type == 16)
                return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
            if (r.type != 12)
                return std::vector<simnet::Bytes>{};
            if (!failing->load())
                return std::vector<simnet::Bytes>{RecordList(r.path, records, 2)};
            if (failure == Failure::ServiceStatus)
                return std::vector<simnet::Bytes>{RecordList(r.path, {}, 2, hr)};
            return std::vector<simnet::Bytes>{};
        }));
        if (failure == Failure::Drop)
            net.Script().SetDropOn(12);
        auto lists = [&net] {
            std::size_t n = 0;
            for (const simnet::ServiceRequest& r : net.Script().Requests().Snapshot())
                n += r.type == 12;
            return n;
        };

        Browser browser;
        EXPECT_EQ(browser->Browse(kScriptPath.c_str()), hr);
        EXPECT_TRUE(ReadAll(browser.Get(), true).empty());
        ASSERT_EQ(lists(), 1u);

        failing->store(false);
        net.Script().SetDropOn(0);
        // A retry made while the library is still restarting after the loss fails again; this
        // one comes once the connection is back.
        if (failure == Failure::Drop) {
            ASSERT_TRUE(net.Transport("Script", "PROCESS").WaitForConnections(1, std::chrono::seconds(10)));
        }
        const std::vector<std::wstring> listed = {kScriptPath + L"\\a"};
        EXPECT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);  // the retry asks again
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), listed);
        EXPECT_EQ(lists(), 2u);

        EXPECT_EQ(browser->Browse(kScriptPath.c_str()), S_OK);  // now from the list
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), listed);
        EXPECT_EQ(lists(), 2u);
        EXPECT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), listed);
        EXPECT_EQ(lists(), 3u);
    }
}

TEST(LateReplies, ARecordListForAnEarlierPathIsDroppedAndReleasesNobody)
{
    BrowseNetwork net;
    const std::wstring first = kScriptPath + L"\\first";
    const std::wstring second = kScriptPath + L"\\second";
    // The first request is never answered in time; its reply comes with the second one's.
    net.Script().SetReply(AnswerWith(2, [first, second](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        if (r.path == second)
            return std::vector<simnet::Bytes>{
                RecordList(first, {Record(first + L"\\late", 8)}, 2),
                simnet::EncodeResolution(first, 0, L"elsewhere", L"other", L"PROCESS", false, L""),
                RecordList(second, {Record(second + L"\\own", 8)}, 2)};
        return std::vector<simnet::Bytes>{};
    }));
    Browser browser;
    EXPECT_EQ(browser->Browse(first.c_str()), kTimedOut);
    ASSERT_EQ(browser->Browse(second.c_str()), S_OK);
    EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{second + L"\\own"});
}

// A request that timed out leaves its connection behind: the next request connects afresh and
// offers the versions again, and what the old connection still brings reaches no later listing.
TEST(LateReplies, WhatATimedOutRequestBringsLateReachesNoLaterListing)
{
    const std::wstring first = kScriptPath + L"\\first";
    const std::wstring second = kScriptPath + L"\\second";
    const struct {
        const char* name;
        std::uint8_t unanswered;  // the message of the first browse that gets no answer in time
        simnet::Bytes late;       // its answer, sent while the second browse waits
    } cases[] = {
        {"the offer", 253, simnet::EncodeVersionChoice(2)},
        {"the list request", 12, RecordList(first, {Record(first + L"\\late", 8)}, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseNetwork net;
        const std::uint8_t unanswered = c.unanswered;
        net.Script().SetReply([unanswered](const simnet::Bytes& m) {
            if (!m.empty() && m[0] == unanswered)
                return std::vector<simnet::Bytes>{};
            if (!m.empty() && m[0] == 253)
                return std::vector<simnet::Bytes>{simnet::EncodeVersionChoice(2)};
            return std::vector<simnet::Bytes>{ResolveToScript(ParseRequest(m).path, L"PROCESS")};
        });
        Browser browser;
        ASSERT_EQ(browser->Browse(first.c_str()), kTimedOut);
        const simnet::ConnectionPtr old = net.Script().LastConnection();
        ASSERT_TRUE(old);
        const std::size_t before = net.Script().Requests().Count();

        // Every message of the second browse first has the late answer sent on the old connection,
        // so that it arrives ahead of the second browse's own answers if that connection is used.
        const simnet::Bytes late = c.late;
        net.Script().SetReply([old, late, second](const simnet::Bytes& m) {
            old->Send(late);
            if (!m.empty() && m[0] == 253)
                return std::vector<simnet::Bytes>{simnet::EncodeVersionChoice(2)};
            const RequestPaths r = ParseRequest(m);
            if (r.type == 16)
                return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
            return std::vector<simnet::Bytes>{RecordList(second, {Record(second + L"\\own", 8)}, 2)};
        });
        EXPECT_EQ(browser->Browse(second.c_str()), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{second + L"\\own"});

        const std::vector<simnet::ServiceRequest> log = net.Script().Requests().Snapshot();
        ASSERT_GT(log.size(), before + 1);
        EXPECT_EQ(log[before].type, 253);
        for (std::size_t i = before; i < log.size(); ++i)
            EXPECT_NE(log[i].connection, old->Id());
    }
}

// Records reach the list only for the list request that awaits them: not those of a reply for
// another path, nor of a list answering a resolution, nor of a reply repeated after the one that
// ended the request. Every answer ends with a change notice, so that once the callback has seen
// them all, so has the connection.
TEST(LateReplies, RecordsOfNoAwaitedListNeverReachTheList)
{
    const std::wstring other = PathOf(L"\\Mixer");
    const std::vector<simnet::PlantRecord> otherRecords = {Record(other + L"\\x", 8, 1), Record(other + L"\\y", 8, 2)};
    const std::vector<simnet::PlantRecord> own = {
        Record(kScriptPath + L"\\a", 8, 1), Record(kScriptPath + L"\\b", 8, 2), Record(kScriptPath + L"\\c", 8, 3)};
    using Answer = std::function<std::vector<simnet::Bytes>(const RequestPaths&)>;
    const struct {
        const char* name;
        Answer answer;
        std::int32_t hr;
        std::size_t records;  // of own
    } cases[] = {
        {"a list for another path before the request's failure",
         [&](const RequestPaths& r) {
             if (r.type == 16)
                 return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
             return std::vector<simnet::Bytes>{RecordList(other, otherRecords, 2),
                                               RecordList(r.path, {}, 2, static_cast<std::int32_t>(0x80004005u))};
         },
         static_cast<std::int32_t>(0x80004005u), 0},
        {"a list answering the resolution",
         [&](const RequestPaths& r) { return std::vector<simnet::Bytes>{RecordList(r.path, otherRecords, 2)}; }, E_FAIL,
         0},
        {"a reply sent twice",
         [&](const RequestPaths& r) {
             if (r.type == 16)
                 return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
             return std::vector<simnet::Bytes>{RecordList(r.path, own, 2), RecordList(r.path, own, 2)};
         },
         S_OK, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseNetwork net;
        const Answer answer = c.answer;
        net.Script().SetReply(AnswerWith(2, [answer](const simnet::Bytes& m) {
            const RequestPaths r = ParseRequest(m);
            std::vector<simnet::Bytes> answers = answer(r);
            answers.push_back(simnet::EncodeChangeNotice(21, r.path));
            return answers;
        }));
        ChangeCallback callback;
        {
            Browser browser(&callback);
            for (int round = 0; round < 3; ++round) {  // forced, so that each round asks again
                SCOPED_TRACE(round);
                EXPECT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), c.hr);
                std::size_t answered = 0;
                for (const simnet::ServiceRequest& r : net.Script().Requests().Snapshot())
                    answered += r.type == 16 || r.type == 12;
                while (callback.calls.load() < static_cast<int>(answered))
                    ASSERT_TRUE(callback.WaitForCall());
                const std::vector<std::wstring> names = NamesOf(ReadAll(browser.Get(), true));
                std::vector<std::wstring> expected;
                for (std::size_t i = 0; i < c.records; ++i)
                    expected.push_back(own[i].name);
                EXPECT_EQ(names, expected);
            }
        }
    }
}

// A reply that no request awaits is dropped and reported once per connection, not per message.
TEST(LateReplies, RepliesNoRequestAwaitsAreReportedOncePerConnection)
{
    skbrow_test::ReleaseAssertLog log;
    const std::string report = "a reply that no request awaits was dropped";
    const std::wstring other = PathOf(L"\\Mixer");
    BrowseNetwork net;
    net.Script().SetReply(AnswerWith(2, [other](const simnet::Bytes& m) {
        const RequestPaths r = ParseRequest(m);
        if (r.type == 16)
            return std::vector<simnet::Bytes>{ResolveToScript(r.path, L"PROCESS")};
        return std::vector<simnet::Bytes>{
            RecordList(other, {Record(other + L"\\x", 8)}, 2),
            simnet::EncodeResolution(other, 0, L"plantA", L"Mixer", L"PROCESS", false, L""),
            RecordList(other, {Record(other + L"\\y", 8)}, 2), RecordList(r.path, {Record(r.path + L"\\own", 8)}, 2)};
    }));
    const std::size_t before = skbrow_test::ReleaseAssertLog::Count(report);
    Browser browser;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), S_OK);
        EXPECT_EQ(NamesOf(ReadAll(browser.Get())), std::vector<std::wstring>{kScriptPath + L"\\own"});
    }
    EXPECT_EQ(skbrow_test::ReleaseAssertLog::Count(report), before + 1);

    // Another process, then Script again: a new connection, reported again.
    ASSERT_EQ(browser->Browse(PathOf(L"\\Mixer").c_str()), S_OK);
    ASSERT_EQ(browser->BrowseEx(kScriptPath.c_str(), true), S_OK);
    EXPECT_EQ(skbrow_test::ReleaseAssertLog::Count(report), before + 2);
}

TEST(ChangeNotices, ReachTheCallbackAndForceTheNextBrowse)
{
    BrowseNetwork net;
    ChangeCallback callback;
    {
        Browser browser(&callback);
        EXPECT_EQ(callback.refs.load(), 2u);
        const std::wstring mixer = PathOf(L"\\Mixer");
        ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);
        const std::size_t traffic = net.Mixer().Requests().Count();
        ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);
        EXPECT_EQ(net.Mixer().Requests().Count(), traffic);  // short cut

        for (std::uint8_t type : {21, 23}) {
            SCOPED_TRACE(static_cast<int>(type));
            const int before = callback.calls.load();
            ASSERT_EQ(net.Mixer().SendChangeNotice(type, mixer), 1u);
            ASSERT_TRUE(callback.WaitForCall());
            EXPECT_EQ(callback.calls.load(), before + 1);
            const std::size_t count = net.Mixer().Requests().Count();
            ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);
            ASSERT_EQ(net.Mixer().Requests().Count(), count + 1);  // listed again (resolution cached)
            EXPECT_EQ(net.Mixer().Requests().Snapshot().back().type, 12);
            EXPECT_EQ(ReadAll(browser.Get(), true).size(), 10u);
        }
    }
    EXPECT_EQ(callback.refs.load(), 1u);
}

// A client callback that, on the first change notice, has another thread browse path with the
// same browser and waits (up to three of the browse's time-outs) for that browse to end.
class BrowseOnChange final : public IServerCallBack {
public:
    static constexpr DWORD kWaitMs = 3 * kProcManTimeoutSeconds * 1000;

    explicit BrowseOnChange(std::wstring path)
        : path_(std::move(path)),
          browseDone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          returned_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~BrowseOnChange()
    {
        if (other_.joinable())
            other_.join();
        CloseHandle(browseDone_);
        CloseHandle(returned_);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE OnServerChanged() override
    {
        if (started_.exchange(true))
            return S_OK;
        other_ = std::thread([this] {
            const Clock::time_point start = Clock::now();
            result_ = browser_->Browse(path_.c_str());
            took_ = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
            SetEvent(browseDone_);
        });
        endedInside_ = WaitForSingleObject(browseDone_, kWaitMs) == WAIT_OBJECT_0;
        SetEvent(returned_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t) override { return E_NOTIMPL; }

    void Use(IVeltoBrowserEx3* browser) { browser_ = browser; }
    // Waits for the callback to return and the browse to end; true when both did.
    bool Finish()
    {
        if (WaitForSingleObject(returned_, 2 * kWaitMs) != WAIT_OBJECT_0 ||
            WaitForSingleObject(browseDone_, 2 * kWaitMs) != WAIT_OBJECT_0)
            return false;
        other_.join();
        return true;
    }
    bool EndedInsideTheCallback() const { return endedInside_; }
    HRESULT Result() const { return result_; }
    milliseconds Took() const { return took_; }

private:
    const std::wstring path_;
    IVeltoBrowserEx3* browser_ = nullptr;
    HANDLE browseDone_;
    HANDLE returned_;
    std::thread other_;
    std::atomic<ULONG> refs_{1};
    std::atomic<bool> started_{false};
    bool endedInside_ = false;  // written before returned_ is set
    HRESULT result_ = E_FAIL;   // written before browseDone_ is set
    milliseconds took_{0};      // likewise
};

// The client's change callback runs on the thread that delivered the notice, and the browse it
// waits for closes the socket that brought the notice (another process of the same machine): that
// browse must not wait for the callback, over either protocol.
TEST(ChangeNotices, ACallbackWaitingForABrowseOfTheSameMachineDoesNotHoldItUp)
{
    for (const std::uint8_t protocols : {1, 2}) {
        SCOPED_TRACE(protocols == 1 ? "legacy" : "XT");
        BrowseNetwork net(protocols);
        const std::wstring mixer = PathOf(L"\\Mixer");
        BrowseOnChange callback(PathOf(L"\\Packer"));
        {
            Browser browser(&callback);
            callback.Use(browser.Get());
            ASSERT_EQ(browser->Browse(mixer.c_str()), S_OK);
            ASSERT_EQ(net.Mixer().SendChangeNotice(21, mixer), 1u);
            ASSERT_TRUE(callback.Finish());
            EXPECT_TRUE(callback.EndedInsideTheCallback()) << "browse took " << callback.Took().count() << " ms";
            EXPECT_EQ(callback.Result(), S_OK);
            EXPECT_EQ(NamesOf(ReadAll(browser.Get())),
                      (std::vector<std::wstring>{PathOf(L"\\Packer\\Line1"), PathOf(L"\\Packer\\Line2")}));
        }
    }
}

}  // namespace
}  // namespace browser_net
