// The two extra-parameter exports of skbrow.dll. No exception leaves an export.
#define SKBROW_NO_EXPORT_DECLARATIONS
#include "browser/BrowseExtra.h"

#include <cstdint>
#include <exception>

#include "qv/vks/exception/ReportUnexpectedException.h"

#define QV_SOURCE "browser\\BrowseExtraExports"

// Pointers and value are passed on unchecked; what a null or malformed argument does is decided by
// the skbrow function.
extern "C" bool AppendBrowseExtraInt(const wchar_t* name, std::uint32_t value, wchar_t* buffer)
{
    try {
        // The skbrow:: qualifier matters: unqualified, the name would find this export itself and
        // recurse without end.
        return skbrow::AppendBrowseExtraInt(name, value, buffer);
    } catch (const std::exception& e) {
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return false;
    }
}

extern "C" bool GetBrowseExtraInt(const wchar_t* name, std::uint32_t* value, const wchar_t* extra)
{
    try {
        return skbrow::GetBrowseExtraInt(name, value, extra);
    } catch (const std::exception& e) {
        // A caught exception ends in the same false as a failed call, so a client cannot tell the
        // two apart; only the report keeps the detail.
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return false;
    }
}
