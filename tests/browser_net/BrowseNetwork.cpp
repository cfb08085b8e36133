/*
 * Builds the simulated machine "plantA" that the browser tests browse, and wraps the browser
 * interface so a test can open, read and free records in a few lines. A global test environment
 * first installs the XT library and fixes the time-outs, before any test makes a browser. Each
 * BrowseNetwork then fills in its processes, listings and services, starts the network, and stops
 * it when destroyed. ScriptedService stands in where a test wants to choose the reply bytes
 * itself; the encoding and parsing helpers feed its reply function. ReadAll drains a browser into
 * plain SeenRecord values that need no further freeing.
 */
#include "BrowseNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "XTInstallation.h"
#include "simnet/ClassAdsService.h"
#include "simnet/PassiveService.h"
#include "simnet/ServiceMessages.h"
#include "simnet/SimMachine.h"
#include "simnet/RequestReader.h"

namespace browser_net {

namespace {

// velto.ini in the Windows folder, written and read (by a first browser) before any test runs.
class TimeoutSettings final : public ::testing::Environment {
public:
    // The order matters: the library must be in place and the time-outs written before the first
    // browser is made, because the settings are read once per process. That browser is made only
    // to trigger the reading and is released at once.
    void SetUp() override
    {
        // Our XT core library where an installation puts it, so that every browser loads it.
        xtCore_ = std::make_unique<xt_test::XTInstallation>(xt_test::ProgramDirectory() + L"\\xt\\qvvxtcor.dll",
                                                            xt_test::XTInstallation::Place::SharedDirectory);
        ASSERT_TRUE(xtCore_->Installed());
        WriteTimeoutSettings(kProcManTimeoutSeconds);
        IVeltoBrowser* first = nullptr;
        ASSERT_TRUE(NewVeltoBrowser(nullptr, nullptr, &first));
        first->Release();
    }
    void TearDown() override { std::remove(VeltoIniPath().c_str()); }

private:
    // A member rather than a local of SetUp, so that it lives as long as the environment, which
    // GoogleTest deletes after the tests.
    std::unique_ptr<xt_test::XTInstallation> xtCore_;
};

::testing::Environment* const kTimeoutSettings = ::testing::AddGlobalTestEnvironment(new TimeoutSettings);

simnet::PlantService ServiceConfig(const wchar_t* name, std::uint8_t version)
{
    simnet::PlantService config;
    config.name = name;
    config.version = version;
    return config;
}

// The protocols value is the bit set BrowseNetwork takes, so 3 makes a service reachable over
// both.
simnet::SimServiceSpec Spec(const char* process, const char* service, std::uint8_t protocols)
{
    simnet::SimServiceSpec spec;
    spec.process = process;
    spec.service = service;
    spec.protocols = protocols;
    return spec;
}

simnet::Listing MakeListing(const std::wstring& path, std::vector<simnet::PlantRecord> records,
                            std::uint8_t replyType = 17)
{
    simnet::Listing listing;
    listing.path = path;
    listing.replyType = replyType;
    listing.records = std::move(records);
    return listing;
}

}  // namespace

std::string VeltoIniPath()
{
    // Zero-filled, and one character longer than the size passed on, so the text is terminated in
    // every case.
    char folder[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\velto.ini";
}

void WriteTimeoutSettings(std::uint32_t procManSeconds)
{
    // Binary mode writes the \r\n line ends as they stand, and trunc replaces earlier settings
    // instead of adding to them.
    std::ofstream ini(VeltoIniPath(), std::ios::binary | std::ios::trunc);
    ini << "[VeltoSockets]\r\n"
        << "ProcManTimeoutSeconds=" << procManSeconds << "\r\n"
        << "CtrlEnvTimeoutSeconds=" << kCtrlEnvTimeoutSeconds << "\r\n"
        << "ClassAdsTimeoutSeconds=1\r\n";
    ASSERT_TRUE(ini.good());
}

// May be called while messages arrive: a message already being handled keeps the reply function it
// copied, and later ones use the new one.
void ScriptedService::SetReply(Reply reply)
{
    std::lock_guard<std::mutex> guard(mutex_);
    reply_ = std::move(reply);
}

// The reply function is copied under the lock but run outside it, so it may itself call SetReply
// or LastConnection without a deadlock. last_ is set first, so LastConnection already gives this
// message's connection by then.
void ScriptedService::OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message)
{
    Reply reply;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        reply = reply_;
        last_ = connection;
    }
    simnet::ServiceRequest entry;
    entry.connection = connection->Id();
    entry.type = message.empty() ? 0 : message[0];
    entry.raw = message;
    // An empty message is logged as type 0, which is also the "drop nothing" setting; the first
    // test keeps the two from matching. The request is logged before the connection closes, so the
    // log shows what ended it.
    if (dropOn_ != 0 && entry.type == dropOn_) {
        log_.Add(std::move(entry));
        connection->Close();
        return;
    }
    std::vector<simnet::Bytes> answers;
    // With a reply function set, it must answer the version offer too, as AnswerWith does; the
    // default below applies only when none is set.
    if (reply)
        answers = reply(message);
    else if (entry.type == simnet::kMsgVersionOffer)
        answers.push_back(simnet::EncodeVersionChoice(2));
    // Logged before the answers go out, so that a test that saw an answer finds the request.
    log_.Add(std::move(entry));
    for (const simnet::Bytes& answer : answers)
        connection->Send(answer);
}

simnet::ConnectionPtr ScriptedService::LastConnection() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return last_;
}

// Skips the version offer and anything else that is not a browse request, and returns the bytes
// untouched so that a test can compare the exact encoding.
simnet::Bytes ScriptedService::FirstRequest() const
{
    for (const simnet::ServiceRequest& r : log_.Snapshot())
        if (r.type == 12 || r.type == 14 || r.type == 16)
            return r.raw;
    return {};
}

// Reads the fields in message order; the 16-bit value is read only to get past it. The reader is
// checked once at the end, and a failed read returns a fresh RequestPaths, so a half-read path or
// type never reaches the test.
RequestPaths ParseRequest(const simnet::Bytes& message)
{
    RequestPaths out;
    simnet::RequestReader in(message);
    std::uint16_t constant = 0;
    in.U8(out.type);
    in.U16(constant);
    in.WireString(out.path);
    if (out.type == simnet::kMsgListThroughItemBrowser)
        in.WireString(out.itemPath);
    if (!in.Ok())
        return RequestPaths{};
    return out;
}

// Status 0 and no item path: the browser is sent on to the given service of process Script on
// plantA.
simnet::Bytes ResolveToScript(const std::wstring& path, const std::wstring& service)
{
    return simnet::EncodeResolution(path, 0, L"plantA", L"Script", service, false, L"");
}

simnet::Bytes RecordList(const std::wstring& path, const std::vector<simnet::PlantRecord>& records,
                         std::uint8_t framing, std::int32_t status)
{
    // The encoder returns a list of messages and only the first is used; at() throws if there is
    // none.
    return simnet::EncodeRecordLists(17, path, status, records, framing, 0).at(0);
}

// Both arguments are captured by value, so the returned function can outlive the caller's
// variables. An empty message goes to `answer`, which must therefore cope with one.
ScriptedService::Reply AnswerWith(std::uint8_t version,
                                  std::function<std::vector<simnet::Bytes>(const simnet::Bytes&)> answer)
{
    return [version, answer](const simnet::Bytes& message) -> std::vector<simnet::Bytes> {
        if (!message.empty() && message[0] == simnet::kMsgVersionOffer)
            return {simnet::EncodeVersionChoice(version)};
        return answer(message);
    };
}

// PathOf(L"\\Mixer") gives "\\plantA\Mixer"; an empty rest gives the machine's own path.
std::wstring PathOf(const std::wstring& rest) { return L"\\\\plantA" + rest; }

simnet::PlantRecord Record(const std::wstring& name, std::uint16_t type, std::uint32_t number)
{
    simnet::PlantRecord r;
    // Names just the fields filled in below; a further field would need its bit here as well.
    r.fieldMask = simnet::kFieldName | simnet::kFieldSeparator | simnet::kFieldNumber | simnet::kFieldType;
    r.name = name;
    r.separator = {L'\\', 0, 0};
    r.number = number;
    r.type = type;
    return r;
}

BrowseNetwork::BrowseNetwork(std::uint8_t protocols)
    : network_({kMachine, 1000, 200, 200})
{
    simnet::SimMachine& machine = network_.Node().AddMachine(kMachine);

    simnet::PlantProcess mixer;
    mixer.name = L"Mixer";
    // Numbers run from 1 to 10 in list order, so a test can check that the order is kept.
    // GetNextAll yields all ten, while GetNext shows only the five of types 1, 4, 5, 6 and 8.
    mixer.listings.push_back(MakeListing(PathOf(L"\\Mixer"), {
                                                                 Record(PathOf(L""), 1, 1),
                                                                 Record(PathOf(L"\\Mixer\\Recipes"), 4, 2),
                                                                 Record(PathOf(L"\\Mixer\\Internal"), 3, 3),
                                                                 Record(PathOf(L"\\Mixer\\Tanks"), 5, 4),
                                                                 Record(PathOf(L"\\Mixer\\Valves"), 6, 5),
                                                                 Record(PathOf(L"\\Mixer\\Setpoint"), 8, 6),
                                                                 Record(PathOf(L"\\Mixer\\Marlock"), 9, 7),
                                                                 Record(PathOf(L"\\Mixer\\Alarm"), 25, 8),
                                                                 Record(PathOf(L"\\Mixer\\Odd"), 26, 9),
                                                                 Record(PathOf(L"\\Mixer\\Zero"), 0, 10),
                                                             }));
    mixer.listings.push_back(MakeListing(PathOf(L"\\Mixer\\Recipes"),
                                         {
                                             Record(PathOf(L"\\Mixer\\Recipes\\R1"), 8, 1),
                                             Record(PathOf(L"\\Mixer\\Recipes\\R2"), 8, 2),
                                         },
                                         19));
    // Placed under items, not listings, so the item browser answers for Tanks and the process
    // manager does not.
    mixer.items.push_back(MakeListing(PathOf(L"\\Mixer\\Tanks"),
                                      {
                                          Record(PathOf(L"\\Mixer\\Tanks\\T1"), 8, 1),
                                          Record(PathOf(L"\\Mixer\\Tanks\\T2"), 8, 2),
                                      },
                                      19));
    const std::wstring machineName = L"plantA";
    mixer_ = std::make_shared<simnet::ProcessService>(machineName, mixer, ServiceConfig(L"PROCESS", 2));
    mixerItems_ = std::make_shared<simnet::ItemBrowserService>(mixer, ServiceConfig(L"ZEZIRIVADI_BROWSER", 1));
    machine.AddService(Spec("Mixer", "PROCESS", protocols), mixer_);
    machine.AddService(Spec("Mixer", "ZEZIRIVADI_BROWSER", protocols), mixerItems_);

    simnet::PlantProcess packer;
    packer.name = L"Packer";
    simnet::Resolution toItemHost;
    toItemHost.path = PathOf(L"\\Packer");
    toItemHost.machine = machineName;
    toItemHost.process = L"ItemHost";
    toItemHost.service = L"ZEZIRIVADI_BROWSER";
    toItemHost.hasItemPath = true;
    // Must equal the path of ItemHost's listing below, a bare "Packer" without the machine, since
    // the browser sends this text on as the item path of its request.
    toItemHost.itemPath = L"Packer";
    packer.resolutions.push_back(toItemHost);
    // Carries only a path and a failing status, which Browse hands back to the caller. The cast is
    // needed because 0x80004005 does not fit a positive 32-bit signed value.
    simnet::Resolution gone;
    gone.path = PathOf(L"\\Packer\\Gone");
    gone.status = static_cast<std::int32_t>(0x80004005u);
    packer.resolutions.push_back(gone);
    packer_ = std::make_shared<simnet::ProcessService>(machineName, packer, ServiceConfig(L"PROCESS", 1));
    machine.AddService(Spec("Packer", "PROCESS", protocols), packer_);

    simnet::PlantProcess itemHost;
    itemHost.name = L"ItemHost";
    itemHost.items.push_back(MakeListing(L"Packer", {
                                                        Record(PathOf(L"\\Packer\\Line1"), 7, 1),
                                                        Record(PathOf(L"\\Packer\\Line2"), 7, 2),
                                                    }));
    itemHost_ = std::make_shared<simnet::ItemBrowserService>(itemHost, ServiceConfig(L"ZEZIRIVADI_BROWSER", 2));
    machine.AddService(Spec("ItemHost", "ZEZIRIVADI_BROWSER", protocols), itemHost_);

    // These three give the machine's list entries that GetNext hides: they appear as types 25, 9
    // and 0.
    machine.AddService(Spec("Alarms", "AlarmServer", protocols), std::make_shared<simnet::PassiveService>());
    machine.AddService(Spec("Lock", "MARLOCK", protocols), std::make_shared<simnet::PassiveService>());
    machine.AddService(Spec("Historian", "HISTORIAN", protocols), std::make_shared<simnet::PassiveService>());
    simnet::Advertisement plantA;
    plantA.name = L"plantA";
    simnet::Advertisement plantB;
    plantB.name = L"plantB";
    // Comes back in the root listing as the Extra text "0=33", 0x21 in decimal; plantA, with no
    // flags set, gives "0=0".
    plantB.flags = 0x21;
    machine.AddService(Spec("VeltoClassifieds", "CLASSADS", protocols),
                       std::make_shared<simnet::ClassAdsService>(std::vector<simnet::Advertisement>{plantA, plantB},
                                                                 ServiceConfig(L"CLASSADS", 2)));
    script_ = std::make_shared<ScriptedService>();
    machine.AddService(Spec("Script", "PROCESS", protocols), script_);
    scriptItems_ = std::make_shared<ScriptedService>();
    machine.AddService(Spec("Script", "ZEZIRIVADI_BROWSER", protocols), scriptItems_);
    // Started last, when every service has been added, so no browser meets a half-built plant.
    network_.Start();
}

// Runs before the members are destroyed, so the services held here still exist while the network
// stops.
BrowseNetwork::~BrowseNetwork() { network_.Stop(); }

simnet::SimService& BrowseNetwork::Transport(const std::string& process, const std::string& service)
{
    return network_.Machine(kMachine).Service(process, service);
}

Browser::Browser(IUnknown* callback)
{
    IVeltoBrowser* created = nullptr;
    // Throws because GoogleTest's ASSERT macros cannot be used in a constructor. The destructor
    // does not run after a throw, so the first reference has to be released before the
    // QueryInterface result is checked.
    if (!NewVeltoBrowser(nullptr, callback, &created) || created == nullptr)
        throw std::runtime_error("NewVeltoBrowser failed");
    void* ex3 = nullptr;
    const HRESULT hr = created->QueryInterface(IID_IVeltoBrowserEx3, &ex3);
    created->Release();  // the other reference keeps it (Release of a non-last reference)
    if (FAILED(hr))
        throw std::runtime_error("no IVeltoBrowserEx3");
    browser_ = static_cast<IVeltoBrowserEx3*>(ex3);
}

Browser::~Browser()
{
    if (browser_)
        browser_->Release();
}

// Any result but S_OK ends the loop, and one other than E_FAIL also marks the test as failed,
// though the records read so far are still returned.
std::vector<SeenRecord> ReadAll(IVeltoBrowserEx3* browser, bool all)
{
    std::vector<SeenRecord> seen;
    for (;;) {
        BrowseRecord rec{};
        const HRESULT hr = all ? browser->GetNextAll(BrowseFieldAll, &rec) : browser->GetNext(BrowseFieldAll, &rec);
        if (hr != S_OK) {
            EXPECT_EQ(hr, E_FAIL);
            break;
        }
        SeenRecord s;
        s.fieldMask = rec.fieldMask;
        // Copied by its stored length, so a zero character inside the text would be kept.
        if (rec.Name)
            s.name.assign(rec.Name, SysStringLen(rec.Name));
        // The separator is a fixed array padded with zeros, which are dropped: {'\\', 0, 0}
        // becomes "\".
        for (wchar_t c : rec.Separator)
            if (c)
                s.separator.push_back(c);
        s.number = rec.Number;
        s.type = rec.Type;
        if (rec.Extra)
            s.extra.assign(rec.Extra, SysStringLen(rec.Extra));
        if (rec.Text)
            s.text.assign(rec.Text, SysStringLen(rec.Text));
        s.dataLength = rec.DataLength;
        if (rec.Data)
            s.data.assign(static_cast<const std::uint8_t*>(rec.Data),
                          static_cast<const std::uint8_t*>(rec.Data) + rec.DataLength);
        // The caller owns the strings and the data block of each record, so they are freed once
        // copied; both free functions accept null for fields left out.
        SysFreeString(rec.Name);
        SysFreeString(rec.Extra);
        SysFreeString(rec.Text);
        CoTaskMemFree(rec.Data);
        seen.push_back(std::move(s));
    }
    return seen;
}

std::vector<std::wstring> NamesOf(const std::vector<SeenRecord>& records)
{
    std::vector<std::wstring> names;
    for (const SeenRecord& r : records)
        names.push_back(r.name);
    return names;
}

}  // namespace browser_net
