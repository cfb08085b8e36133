#pragma once
// The interface a test library hands out through "GetInterface".
#include "qv/vks/RefCountedInterface.h"

#include <cstdint>

class ITestPlugin : public qv::vks::RefCountedInterface<ITestPlugin> {
public:
    virtual uint32_t Answer() = 0;
};

// Versions the test library understands.
constexpr uint32_t kPluginVersionOk = 3001;           // success, an ITestPlugin
constexpr uint32_t kPluginVersionFailing = 1;         // failure status, yet an object
constexpr uint32_t kPluginVersionWrongType = 2;       // success, an object that is no ITestPlugin
constexpr uint32_t kPluginVersionNull = 3;            // success, no object
constexpr uint32_t kPluginFailureCode = 0x8ABC0042u;  // the failure of kPluginVersionFailing
constexpr uint32_t kPluginAnswer = 42;

// Exported by the library: references held on its objects (its own included).
typedef uint32_t (*PluginRefsFunction)();
