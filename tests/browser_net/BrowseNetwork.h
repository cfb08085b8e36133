// The simulated network of the browser's tests: one local machine with a few processes and
// their services, a network map naming it, and helpers to browse and read records through
// skbrow.dll as a client does.
//
// Plant of machine "plantA":
//   Mixer     PROCESS (framing 2) lists "\\plantA\Mixer" with one record of each kind;
//             ZEZIRIVADI_BROWSER (framing 1) lists "\\plantA\Mixer\Tanks".
//   Packer    PROCESS (framing 1) resolves "\\plantA\Packer" to ItemHost's item browser with
//             item path "Packer", and "...\Packer\Gone" to 0x80004005.
//   ItemHost  ZEZIRIVADI_BROWSER (framing 2) lists item path "Packer".
//   Alarms (AlarmServer), Lock (MARLOCK), Historian (HISTORIAN): passive.
//   Script    PROCESS and ZEZIRIVADI_BROWSER answered by the test (see ScriptedService).
//   VeltoClassifieds  CLASSADS advertises plantA (flags 0) and plantB (flags 0x21).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "simnet/ItemBrowserService.h"
#include "simnet/ProcessService.h"
#include "simnet/RequestLog.h"
#include "simnet/ServiceHandler.h"
#include "tests/support/PublishedNode.h"

namespace browser_net {

constexpr std::int32_t kTimedOut = static_cast<std::int32_t>(0x8ABC0009u);
constexpr std::int32_t kConnectionLost = static_cast<std::int32_t>(0x8ABC0010u);

// The time-outs every browser of the test program uses (written to velto.ini before the first
// browser is made, since they are read once per process).
constexpr std::uint32_t kProcManTimeoutSeconds = 1;
constexpr std::uint32_t kCtrlEnvTimeoutSeconds = 5;

// velto.ini in the Windows folder with the time-outs above, the process manager's as given.
std::string VeltoIniPath();
void WriteTimeoutSettings(std::uint32_t procManSeconds);

// A service whose answers the test writes. Every received message is logged; the reply function
// answers each one with any number of messages (the default answers the version offer with
// FE 01 version and nothing else).
class ScriptedService final : public simnet::ServiceHandler {
public:
    using Reply = std::function<std::vector<simnet::Bytes>(const simnet::Bytes& message)>;

    void SetReply(Reply reply);
    // Messages of this type end the connection instead of being answered (0: none).
    void SetDropOn(std::uint8_t type) { dropOn_ = type; }
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override;
    const simnet::RequestLog& Requests() const { return log_; }
    simnet::RequestLog& Requests() { return log_; }

    // The first browse request (12, 14 or 16) received, as bytes; empty when none.
    simnet::Bytes FirstRequest() const;
    // The connection of the last message received; none before the first.
    simnet::ConnectionPtr LastConnection() const;

private:
    mutable std::mutex mutex_;
    Reply reply_;
    simnet::ConnectionPtr last_;  // under mutex_
    std::atomic<std::uint8_t> dropOn_{0};
    simnet::RequestLog log_;
};

// The path (and for request 14 the item path) of a browse request; empty when unreadable.
struct RequestPaths {
    std::uint8_t type = 0;
    std::wstring path;
    std::wstring itemPath;
};
RequestPaths ParseRequest(const simnet::Bytes& message);

// A resolution reply for path pointing at the Script process's service.
simnet::Bytes ResolveToScript(const std::wstring& path, const std::wstring& service);
// One record-list reply (type 17) for path with the records in the given framing.
simnet::Bytes RecordList(const std::wstring& path, const std::vector<simnet::PlantRecord>& records,
                         std::uint8_t framing, std::int32_t status = 0);

// Answers the version offer with the given choice and every other message with `answer`.
ScriptedService::Reply AnswerWith(std::uint8_t version,
                                  std::function<std::vector<simnet::Bytes>(const simnet::Bytes&)> answer);

class BrowseNetwork {
public:
    static constexpr const char* kMachine = "plantA";

    // protocols: which protocols every service is reachable over (bit 0 legacy, bit 1 XT).
    explicit BrowseNetwork(std::uint8_t protocols = 1);
    ~BrowseNetwork();
    BrowseNetwork(const BrowseNetwork&) = delete;
    BrowseNetwork& operator=(const BrowseNetwork&) = delete;

    simnet::ProcessService& Mixer() { return *mixer_; }
    simnet::ItemBrowserService& MixerItems() { return *mixerItems_; }
    simnet::ProcessService& Packer() { return *packer_; }
    simnet::ItemBrowserService& ItemHost() { return *itemHost_; }
    ScriptedService& Script() { return *script_; }
    ScriptedService& ScriptItems() { return *scriptItems_; }
    simnet::SimService& Transport(const std::string& process, const std::string& service);
    simnet::SimMachine& Machine() { return network_.Machine(kMachine); }

private:
    skbrow_test::PublishedNode network_;
    std::shared_ptr<simnet::ProcessService> mixer_;
    std::shared_ptr<simnet::ItemBrowserService> mixerItems_;
    std::shared_ptr<simnet::ProcessService> packer_;
    std::shared_ptr<simnet::ItemBrowserService> itemHost_;
    std::shared_ptr<ScriptedService> script_;
    std::shared_ptr<ScriptedService> scriptItems_;
};

// "\\plantA" followed by rest.
std::wstring PathOf(const std::wstring& rest);

// A record as a service sends it: name, separator "\", type, with Number and Text to tell
// records apart.
simnet::PlantRecord Record(const std::wstring& name, std::uint16_t type, std::uint32_t number = 0);

// A browser made by NewVeltoBrowser, released at the end of the scope.
class Browser {
public:
    explicit Browser(IUnknown* callback = nullptr);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    IVeltoBrowserEx3* operator->() const { return browser_; }
    IVeltoBrowserEx3* Get() const { return browser_; }

private:
    IVeltoBrowserEx3* browser_ = nullptr;
};

// What a client learns of one record copy (every string and block freed).
struct SeenRecord {
    std::uint32_t fieldMask = 0;
    std::wstring name;
    std::wstring separator;
    std::uint32_t number = 0;
    std::uint16_t type = 0;
    std::wstring extra;
    std::wstring text;
    std::uint32_t dataLength = 0;
    std::vector<std::uint8_t> data;
};

// Enumerates with GetNext (all false) or GetNextAll until E_FAIL.
std::vector<SeenRecord> ReadAll(IVeltoBrowserEx3* browser, bool all = false);
std::vector<std::wstring> NamesOf(const std::vector<SeenRecord>& records);

}  // namespace browser_net
