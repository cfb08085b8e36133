// NewVeltoClientSocket and NewVeltoClientSocketNoBlock.
#include "platform/sksock/LegacySocketObject.h"
#include "platform/sksock/ResultCodes.h"

namespace {

using qv::veltoXT::compat::IVeltoSocketReceiver;

int32_t NewSocket(const wchar_t* machine, const wchar_t* process, const wchar_t* service,
                  IVeltoSocketReceiver* receiver, bool noBlock, sksock::LegacySocketObject** out) noexcept
{
    if (out == nullptr || receiver == nullptr)
        return sksock::kNullPointer;
    *out = nullptr;
    if (machine == nullptr || process == nullptr || service == nullptr)
        return sksock::kInvalidArgument;
    IVeltoSocketReceiver* held = nullptr;
    if (receiver->QueryInterface(qv::veltoXT::compat::IID_IVeltoSocketReceiver, reinterpret_cast<void**>(&held)) !=
            S_OK ||
        held == nullptr)
        return sksock::kNoInterface;
    return sksock::LegacySocketObject::Create(machine, process, service, held, noBlock, out);
}

}  // namespace

// The context is accepted and not used: this library has no per-context settings.
int32_t NewVeltoClientSocket(IUnknown* /*context*/, const wchar_t* machine, const wchar_t* process,
                             const wchar_t* service, IVeltoSocketReceiver* receiver,
                             qv::veltoXT::compat::IVeltoClientSocket** socket)
{
    sksock::LegacySocketObject* made = nullptr;
    int32_t code = NewSocket(machine, process, service, receiver, false, socket != nullptr ? &made : nullptr);
    if (socket != nullptr)
        *socket = made;
    return code;
}

int32_t NewVeltoClientSocketNoBlock(IUnknown* /*context*/, const wchar_t* machine, const wchar_t* process,
                                    const wchar_t* service, IVeltoSocketReceiver* receiver,
                                    qv::veltoXT::compat::IVeltoClientSocketNoBlock** socket)
{
    sksock::LegacySocketObject* made = nullptr;
    int32_t code = NewSocket(machine, process, service, receiver, true, socket != nullptr ? &made : nullptr);
    if (socket != nullptr)
        *socket = made;
    return code;
}
