/*
 * Builds the list of row indices that a filter and a sort leave, and builds it afresh on each
 * change of either. With neither in force no indices are stored and positions map straight to the
 * rows. Resetting to other rows replaces the filter but keeps the sort.
 */
#include "tools/velto-explorer/model/RowView.h"

#include <windows.h>

#include <algorithm>

namespace explorer {
namespace {

std::wstring Folded(std::wstring s)
{
    if (!s.empty())
        CharUpperBuffW(&s[0], static_cast<DWORD>(s.size()));
    return s;
}

bool Matches(const RecordRow& row, const std::wstring& folded)
{
    // The search runs over the displayed text, so "w1=5" finds a word and "3F" finds data bytes.
    for (int c = 0; c < static_cast<int>(Column::Count); ++c)
        if (Folded(CellText(row, static_cast<Column>(c))).find(folded) != std::wstring::npos)
            return true;
    return false;
}

// Numbers sort by value; a row without the field sorts first.
bool Less(const RecordRow& a, const RecordRow& b, Column column)
{
    switch (column) {
    case Column::Type:
        // false orders before true, so the value matters only between rows that both have the
        // field or both lack it.
        return std::make_pair(a.Has(BrowseFieldType), a.type) < std::make_pair(b.Has(BrowseFieldType), b.type);
    case Column::Number:
        return std::make_pair(a.Has(BrowseFieldNumber), a.number) < std::make_pair(b.Has(BrowseFieldNumber), b.number);
    default: {
        const std::wstring x = CellText(a, column), y = CellText(b, column);
        return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
               CSTR_LESS_THAN;
    }
    }
}

}  // namespace

void RowView::Reset(const std::vector<RecordRow>* rows, const std::wstring& filter)
{
    rows_ = rows;
    filter_ = Folded(filter);
    Rebuild();
}

void RowView::SetFilter(const std::wstring& text)
{
    filter_ = Folded(text);
    Rebuild();
}

void RowView::SortBy(Column column, bool ascending)
{
    sortColumn_ = column;
    ascending_ = ascending;
    Rebuild();
}

void RowView::Rebuild()
{
    order_.clear();
    // Without rows all_ stays false, so Count reads the empty order_ instead of a null pointer.
    all_ = rows_ != nullptr && filter_.empty() && sortColumn_ == Column::Count;
    if (rows_ == nullptr || all_)
        return;
    order_.reserve(rows_->size());
    for (std::size_t i = 0; i < rows_->size(); ++i)
        if (filter_.empty() || Matches((*rows_)[i], filter_))
            order_.push_back(i);
    if (sortColumn_ == Column::Count)
        return;
    const std::vector<RecordRow>& rows = *rows_;
    const Column column = sortColumn_;
    const bool ascending = ascending_;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t x, std::size_t y) {
        // Descending swaps the operands rather than negating the result, so equal rows still
        // compare as not less either way and keep listing order.
        return ascending ? Less(rows[x], rows[y], column) : Less(rows[y], rows[x], column);
    });
}

}  // namespace explorer
