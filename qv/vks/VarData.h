#pragma once
// The tagged value the XT core library answers from its property getters. The low 16 bits of
// type are the type code; with kObjectFlag the payload is an object the holder must release.
#include "qv/vks/StringBase.h"

#include <cstdint>

namespace qv {
namespace vks {

// An object carried by a VarData. The library implements it; this side calls slots 2 (Release),
// 4 (ToNumber), 6 (GetText) and 7 (GetTextLength), so their positions are fixed.
class IVarDataObject {
public:
    virtual uint32_t AddRef() = 0;         // 0
    virtual uint32_t GetTypeCode() = 0;    // 1
    virtual void Release() = 0;            // 2
    virtual bool ToBool() = 0;             // 3
    virtual double ToNumber() = 0;         // 4
    virtual int64_t ToInteger() = 0;       // 5
    virtual const wchar_t* GetText() = 0;  // 6: not NUL-terminated necessarily
    virtual uint32_t GetTextLength() = 0;  // 7: characters at GetText

protected:
    ~IVarDataObject() = default;
};

struct VarData {
    static constexpr uint32_t kObjectFlag = 0x1000;
    static constexpr uint32_t kStringType = 0x1006;

    uint32_t type;
    union Payload {
        uint8_t bytes[8];
        double number;
        uint64_t unsignedInteger;
        IVarDataObject* object;
    } payload;

    VarData() noexcept
        : type(0)
    {
        payload.unsignedInteger = 0;
    }

    uint32_t TypeCode() const noexcept { return type & 0xFFFF; }
    bool HoldsObject() const noexcept { return (type & kObjectFlag) != 0; }

    // Releases a carried object and nulls the pointer.
    void release() noexcept;
    // 0.0 for the empty codes (0, 1, 8, 11, 13); 2 boolean, 3 double, 4 a tick count of 100 ns
    // in days, 17 u64; an object's own number; 0.0 for anything else.
    double toNumber() const noexcept;
    // toNumber truncated toward zero, saturated at the int64 range (NaN gives 0).
    int64_t toInteger() const noexcept;
    // The text of a string object (type exactly 0x1006); a null object gives "". Any other type
    // raises TypeErrorException.
    StringBase<> toString() const;
};

static_assert(sizeof(VarData) == 16, "a VarData is its type and an 8-byte payload");

}  // namespace vks
}  // namespace qv
