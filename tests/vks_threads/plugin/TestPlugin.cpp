// A small library for the shared-library tests; built with and without its "GetInterface".
#include "tests/vks_threads/plugin/TestPlugin.h"

#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"

namespace {

uint32_t g_refs = 0;

// Mirrors its reference count in g_refs, which PluginRefs exports, so a test can see from outside
// whether a reference was leaked.
class Plugin : public qv::vks::RefCountedImplementation<ITestPlugin> {
public:
    uint32_t AddRef() override
    {
        ++g_refs;
        return RefCountedImplementation::AddRef();
    }
    uint32_t Release() override
    {
        --g_refs;
        return RefCountedImplementation::Release();
    }
    uint32_t Answer() override { return kPluginAnswer; }
};

// Can be counted but does not implement ITestPlugin, so a dynamic cast to that type fails. Its
// references do not enter g_refs.
class NotAPlugin : public qv::vks::RefCountedImplementation<qv::vks::IRefCounted> {};

// The library's own references, kept until it unloads.
qv::vks::RefPtr<ITestPlugin> g_plugin(new Plugin);
qv::vks::RefPtr<qv::vks::IRefCounted> g_notAPlugin(new NotAPlugin);

}  // namespace

extern "C" __declspec(dllexport) uint32_t PluginRefs() { return g_refs; }

#ifndef TEST_PLUGIN_WITHOUT_ENTRY
// The pointer is handed out without an added reference; a caller that keeps it has to take its
// own.
extern "C" __declspec(dllexport) qv::vks::IRefCounted* GetInterface(uint32_t version, qv::vks::Status* status)
{
    switch (version) {
    case kPluginVersionOk:
        status->SetSuccess();
        return g_plugin.get();
    case kPluginVersionFailing:
        // An object comes back along with the failure, so the pointer alone does not tell whether
        // the call succeeded.
        status->SetFailure(kPluginFailureCode);
        return g_plugin.get();
    case kPluginVersionWrongType:
        status->SetSuccess();
        return g_notAPlugin.get();
    // kPluginVersionNull and unknown versions land here: success without an object.
    default:
        status->SetSuccess();
        return nullptr;
    }
}
#endif
