// A BrowseRecord that owns its strings and data block: they are freed with it unless the record
// is moved on. Lists of the browser hold these, so that a record that cannot be stored (out of
// memory) frees itself wherever that happens.
#pragma once

#include "browser/VeltoBrowser.h"

namespace skbrow {

class OwnedBrowseRecord {
public:
    OwnedBrowseRecord() noexcept;
    // Takes over the strings and block that rec's fieldMask announces.
    explicit OwnedBrowseRecord(const BrowseRecord& rec) noexcept;
    ~OwnedBrowseRecord();

    // The source is left empty (all zero).
    OwnedBrowseRecord(OwnedBrowseRecord&& other) noexcept;
    OwnedBrowseRecord& operator=(OwnedBrowseRecord&& other) noexcept;
    OwnedBrowseRecord(const OwnedBrowseRecord&) = delete;
    OwnedBrowseRecord& operator=(const OwnedBrowseRecord&) = delete;

    BrowseRecord& Get() noexcept { return rec_; }
    const BrowseRecord& Get() const noexcept { return rec_; }
    BrowseRecord* operator->() noexcept { return &rec_; }
    const BrowseRecord* operator->() const noexcept { return &rec_; }

private:
    BrowseRecord rec_;
};

}  // namespace skbrow
