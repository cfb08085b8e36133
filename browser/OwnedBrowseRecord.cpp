/*
 * Keeps one holder for each string and block: a move copies the raw pointers, then zeroes the
 * source so that its destructor does not free them again.
 */
#include "browser/OwnedBrowseRecord.h"

#include "browser/BrowseRecordFields.h"

namespace skbrow {

OwnedBrowseRecord::OwnedBrowseRecord() noexcept
    : rec_{}
{
}

OwnedBrowseRecord::OwnedBrowseRecord(const BrowseRecord& rec) noexcept
    : rec_(rec)
{
}

OwnedBrowseRecord::~OwnedBrowseRecord() { ClearBrowseRecord(rec_); }

OwnedBrowseRecord::OwnedBrowseRecord(OwnedBrowseRecord&& other) noexcept
    : rec_(other.rec_)
{
    other.rec_ = BrowseRecord{};
}

OwnedBrowseRecord& OwnedBrowseRecord::operator=(OwnedBrowseRecord&& other) noexcept
{
    // Without this test, a self-move would free the strings and empty the record.
    if (this != &other) {
        ClearBrowseRecord(rec_);
        rec_ = other.rec_;
        other.rec_ = BrowseRecord{};
    }
    return *this;
}

}  // namespace skbrow
