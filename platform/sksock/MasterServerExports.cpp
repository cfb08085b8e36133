// OpenMasterServerKey, EnumerateNextMasterServer and CloseMasterServerKey over the network map's
// master servers.
#include "platform/sksock/MasterServerKey.h"
#include "platform/sksock/ResultCodes.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"

int32_t OpenMasterServerKey(qv::veltoXT::compat::MasterServerKey* key)
{
    if (key == nullptr)
        return sksock::kNullPointer;
    *key = sksock::MasterServerKey::Open();
    // Open reports failure only as null, so the key itself decides the code.
    return *key != nullptr ? sksock::kSuccess : sksock::kOutOfMemory;
}

bool EnumerateNextMasterServer(qv::veltoXT::compat::MasterServerKey key, uint32_t* index,
                               char name[qv::veltoXT::compat::kMasterServerNameSize])
{
    if (index == nullptr)
        return false;
    // index is the caller's cursor: start at 0 and pass it back unchanged, since Next moves it
    // past the names it returns or skips. A null name is refused there.
    return sksock::MasterServerKey::Next(key, *index, name, qv::veltoXT::compat::kMasterServerNameSize);
}

// A key that is not in the tracked set, null included, is ignored.
void CloseMasterServerKey(qv::veltoXT::compat::MasterServerKey key) { sksock::MasterServerKey::Close(key); }
