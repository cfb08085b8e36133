#include "Walker.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "ErrorText.h"
#include "LoadedLibraries.h"
#include "Output.h"
#include "ParentChain.h"
#include "Progress.h"
#include "examples/cpp/BrowsePaths.h"

namespace {

bool Browsable(std::uint16_t type)
{
    return type == BrowseTypeMachine || type == BrowseTypeProcessManager ||
           (type >= BrowseTypeProcessManagerEntry && type <= BrowseTypeItemBrowserLast);
}

std::wstring ChildPath(const std::wstring& parent, const BrowseRecord& rec)
{
    const std::wstring name = rec.Name ? std::wstring(rec.Name, SysStringLen(rec.Name)) : std::wstring();
    std::wstring sep;
    for (wchar_t c : rec.Separator) {
        if (c == L'\0')
            break;
        sep.push_back(c);
    }
    return browsepaths::ChildPath(parent, name, sep);
}

// Paths compared without case, so that a walk never lists one path twice.
std::wstring Folded(const std::wstring& path)
{
    std::wstring out(path);
    if (!out.empty())
        CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

void FreeRecord(BrowseRecord& rec)
{
    SysFreeString(rec.Name);
    SysFreeString(rec.Extra);
    if (rec.fieldMask & BrowseFieldText)
        SysFreeString(rec.Text);
    if (rec.fieldMask & BrowseFieldData)
        CoTaskMemFree(rec.Data);
    std::memset(&rec, 0, sizeof rec);
}

}  // namespace

Walker::Walker(IVeltoBrowserEx2* browser, const Options& options, Output& output, Progress& progress)
    : browser_(browser),
      options_(options),
      output_(output),
      progress_(progress)
{
}

WalkOutcome Walker::Run()
{
    Walk(options_.path, 0);
    if (output_.Broken())
        return WalkOutcome::Broken;
    return failures_ != 0 ? WalkOutcome::Failed : WalkOutcome::Listed;
}

std::string Walker::Summary() const
{
    char text[96];
    std::snprintf(text, sizeof text, "velto-browse: %u paths, %u records, %u failed", paths_, records_, failures_);
    return text;
}

bool Walker::Stopped() const { return output_.Broken(); }

HRESULT Walker::BrowseOne(const std::wstring& path, int depth, std::wstring& failedPath)
{
    progress_.Begin(path, paths_, records_);
    HRESULT hr;
    if (depth == 0) {
        // The start may lie deep: reach it through the paths above it.
        const ChainResult result = BrowseWithParents(browser_, path, options_.force);
        hr = result.hr;
        failedPath = result.path;
    } else {
        hr = browser_->BrowseEx(path.c_str(), false);
        failedPath = path;
    }
    progress_.End();
    if (!firstBrowseDone_) {
        firstBrowseDone_ = true;
        if (options_.verbose)
            PrintLoadedLibraries();
    }
    return hr;
}

bool Walker::Walk(const std::wstring& path, int depth)
{
    visited_.insert(Folded(path));
    chain_.resize(static_cast<std::size_t>(depth));
    chain_.push_back(path);
    std::wstring failedPath;
    const HRESULT hr = BrowseOne(path, depth, failedPath);
    current_ = path;
    ++paths_;
    if (FAILED(hr)) {
        ReportFailure(failedPath, hr, depth);
        return false;
    }
    // Each record is printed with its subtree right below it; the records are read out first,
    // since browsing a child replaces them.
    std::vector<Entry> entries = ReadEntries(path, depth);
    std::size_t printed = 0;
    for (Entry& entry : entries) {
        if (Stopped() || (options_.maxRecords != 0 && printed >= options_.maxRecords)) {
            if (!Stopped() && printed++ == options_.maxRecords)
                output_.More(entries.size() - options_.maxRecords, depth);
            FreeRecord(entry.rec);
            continue;  // neither printed nor walked
        }
        ++printed;
        output_.Record(entry.path, entry.rec, depth);
        const std::uint16_t type = entry.rec.Type;
        FreeRecord(entry.rec);
        if (entry.walk && !Stopped())
            WalkChild(entry.path, type, path, depth);
    }
    return true;
}

std::vector<Walker::Entry> Walker::ReadEntries(const std::wstring& path, int depth)
{
    std::vector<Entry> entries;
    BrowseRecord rec;
    std::memset(&rec, 0, sizeof rec);
    for (;;) {
        const HRESULT next =
            options_.all ? browser_->GetNextAll(BrowseFieldAll, &rec) : browser_->GetNext(BrowseFieldAll, &rec);
        if (next != S_OK)
            break;
        ++records_;
        std::wstring child = ChildPath(path, rec);
        const bool walk = options_.recursive && depth < options_.depth && (rec.fieldMask & BrowseFieldType) &&
                          Browsable(rec.Type) && visited_.insert(Folded(child)).second;
        entries.push_back(Entry{std::move(child), rec, walk});
        std::memset(&rec, 0, sizeof rec);
    }
    return entries;
}

void Walker::WalkChild(const std::wstring& child, std::uint16_t type, const std::wstring& parent, int depth)
{
    // Process-manager and item records are browsed by their kind, which the browser takes from
    // the records of the last browse: bring the parent's back first, down the chain from where
    // the walk started, each level found among the records of the one above it.
    if (type >= BrowseTypeProcessManagerEntry && current_ != parent)
        Restore(depth);
    Walk(child, depth + 1);
}

void Walker::Restore(int depth)
{
    BrowseWithParents(browser_, chain_[0], false);
    for (int i = 1; i <= depth; ++i)
        browser_->BrowseEx(chain_[static_cast<std::size_t>(i)].c_str(), false);
    current_ = chain_[static_cast<std::size_t>(depth)];
}

void Walker::ReportFailure(const std::wstring& path, HRESULT hr, int depth)
{
    ++failures_;
    const std::uint32_t code = static_cast<std::uint32_t>(hr);
    std::fprintf(stderr, "velto-browse: %s\n", FailureLine(path, code).c_str());
    output_.Failure(path, code, depth);
}
