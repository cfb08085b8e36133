/*
 * Takes a snapshot of the map's master servers at Open and hands it out name by name through Next.
 * Keys are registered in one set under g_keysMutex; Next and Close look the pointer up there
 * before following it, and Close unregisters before deleting.
 */
#include "platform/sksock/MasterServerKey.h"

#include "platform/sksock/NetworkMap.h"
#include "platform/sksock/Text.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace sksock {

namespace {
std::mutex g_keysMutex;  // guards Keys()
std::set<MasterServerKey*>& Keys()
{
    static std::set<MasterServerKey*> keys;
    return keys;
}
}  // namespace

void* MasterServerKey::Open() noexcept
{
    try {
        NetworkMap map = NetworkMap::Load();
        auto key = std::make_unique<MasterServerKey>();
        for (const std::wstring& name : map.masterServers) {
            std::string ansi;
            if (WideToAnsi(name, ansi))
                key->names_.push_back(std::move(ansi));
        }
        std::lock_guard<std::mutex> lock(g_keysMutex);
        // Inserted while the unique_ptr still owns the key, so a throwing insert frees it.
        Keys().insert(key.get());
        return key.release();
    } catch (...) {
        return nullptr;
    }
}

bool MasterServerKey::Next(void* key, std::uint32_t& index, char* buffer, std::size_t bufferSize) noexcept
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    // Held through the copy, so Close cannot delete the names meanwhile.
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = Keys().find(static_cast<MasterServerKey*>(key));
    if (it == Keys().end())
        return false;
    const std::vector<std::string>& names = (*it)->names_;
    while (index < names.size()) {
        // index moves before the size test, so a name that does not fit is passed over once. With
        // bufferSize 16 and lengths 5, 16 and 4, a call at index 1 skips the 16, returns the third
        // name and leaves index at 3.
        const std::string& name = names[index++];
        if (name.size() < bufferSize) {
            std::memcpy(buffer, name.c_str(), name.size() + 1);
            return true;
        }
    }
    return false;
}

void MasterServerKey::Close(void* key) noexcept
{
    MasterServerKey* k = static_cast<MasterServerKey*>(key);
    {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        if (Keys().erase(k) == 0)
            return;
    }
    delete k;
}

}  // namespace sksock
