// The list's view of a node's rows: the filter and the sort, as indices into the rows, so that a
// virtual list asks for row i without any copy of the records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/velto-explorer/model/RecordRow.h"

namespace explorer {

class RowView {
public:
    // rows must outlive the view or the next Reset; filter as SetFilter's.
    void Reset(const std::vector<RecordRow>* rows, const std::wstring& filter = std::wstring());
    // Rows holding text in any column, ignoring case; empty shows every row.
    void SetFilter(const std::wstring& text);
    void SortBy(Column column, bool ascending);
    std::size_t Count() const { return all_ ? rows_->size() : order_.size(); }
    const RecordRow& At(std::size_t i) const { return (*rows_)[Index(i)]; }
    // Whether the view is every row in listing order (no filter, no sort).
    bool Direct() const { return all_; }
    // The index in the rows of the view's row i.
    std::size_t Index(std::size_t i) const { return all_ ? i : order_[i]; }
    Column SortColumn() const { return sortColumn_; }
    bool Ascending() const { return ascending_; }

private:
    void Rebuild();

    const std::vector<RecordRow>* rows_ = nullptr;
    std::vector<std::size_t> order_;     // unused while all_
    bool all_ = false;                   // every row in listing order: no filter, no sort
    std::wstring filter_;                // folded
    Column sortColumn_ = Column::Count;  // Count: listing order
    bool ascending_ = true;
};

}  // namespace explorer
