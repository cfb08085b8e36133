// Lists a path and, with --recursive, walks the subtree below it, printing each record with its
// subtree right below it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Options.h"
#include "browser/VeltoBrowser.h"

class Output;
class Progress;

enum class WalkOutcome {
    Listed,  // every path listed
    Failed,  // the start or some path below it failed (each printed on standard error)
    Broken,  // standard output was closed: the walk stopped
};

class Walker {
public:
    Walker(IVeltoBrowserEx2* browser, const Options& options, Output& output, Progress& progress);

    WalkOutcome Run();
    // The counts line of a walk, for standard error.
    std::string Summary() const;

private:
    struct Entry {
        std::wstring path;
        BrowseRecord rec;
        bool walk;  // its subtree is listed below it
    };

    // Lists path (at depth below the start) and, when walking, its children. Answers false when
    // the listing itself failed (printed and counted).
    bool Walk(const std::wstring& path, int depth);
    HRESULT BrowseOne(const std::wstring& path, int depth, std::wstring& failedPath);
    std::vector<Entry> ReadEntries(const std::wstring& path, int depth);
    void WalkChild(const std::wstring& child, std::uint16_t type, const std::wstring& parent, int depth);
    void Restore(int depth);
    void ReportFailure(const std::wstring& path, HRESULT hr, int depth);
    bool Stopped() const;

    IVeltoBrowserEx2* browser_;
    const Options& options_;
    Output& output_;
    Progress& progress_;
    std::set<std::wstring> visited_;   // folded paths listed or queued
    std::vector<std::wstring> chain_;  // the paths from the walk's start to the one being listed
    std::wstring current_;             // the path the browser browsed last
    bool firstBrowseDone_ = false;
    unsigned paths_ = 0;
    unsigned records_ = 0;
    unsigned failures_ = 0;
};
