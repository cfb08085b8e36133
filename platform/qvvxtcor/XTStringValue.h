// The string object a property VarData carries (type 0x1006): reference-counted, released by the
// holder through the VarData.
#pragma once

#include <atomic>
#include <string>

#include "qv/vks/VarData.h"

namespace qvvxtcor {

class XTStringValue final : public qv::vks::IVarDataObject {
public:
    // Fills value with a new string object holding text (one reference, the VarData's).
    static void Store(qv::vks::VarData& value, std::wstring text);

    uint32_t AddRef() override { return ++refs_; }
    uint32_t GetTypeCode() override { return qv::vks::VarData::kStringType; }
    void Release() override;
    bool ToBool() override { return !text_.empty(); }
    double ToNumber() override;
    int64_t ToInteger() override { return static_cast<int64_t>(ToNumber()); }
    const wchar_t* GetText() override { return text_.c_str(); }
    uint32_t GetTextLength() override { return static_cast<uint32_t>(text_.size()); }

private:
    explicit XTStringValue(std::wstring text)
        : text_(std::move(text))
    {
    }
    ~XTStringValue() = default;

    std::atomic<uint32_t> refs_{1};
    const std::wstring text_;
};

}  // namespace qvvxtcor
