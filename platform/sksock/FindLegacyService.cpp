#include "platform/sksock/FindLegacyService.h"

#include "platform/sksock/Text.h"

namespace sksock {

const transport::wire::DirectoryEntry* FindLegacyService(const std::vector<transport::wire::DirectoryEntry>& entries,
                                                         const std::wstring& process, const std::wstring& service)
{
    for (const transport::wire::DirectoryEntry& e : entries) {
        std::wstring p, s;
        if ((e.protocols & transport::wire::kProtocolLegacyBit) != 0 && Utf8ToWide(e.process, p) &&
            Utf8ToWide(e.service, s) && SameName(p, process) && SameName(s, service))
            return &e;
    }
    return nullptr;
}

}  // namespace sksock
