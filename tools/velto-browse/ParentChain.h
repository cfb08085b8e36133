// Browsing a deep path by way of the paths above it. Which service lists a path below a process
// depends on the type of its record in the listing browsed just before, so a path such as
// \\host\proc\item is found among the records of \\host\proc first.
#pragma once

#include <cstdint>
#include <string>

#include "browser/VeltoBrowser.h"

struct ChainResult {
    HRESULT hr = S_OK;
    std::wstring path;  // the path that failed: path itself or one above it
};

// Browses the paths above path (browsepaths::PathsAbove), then path itself with force. The first
// failure ends the chain and is answered with its path.
ChainResult BrowseWithParents(IVeltoBrowserEx2* browser, const std::wstring& path, bool force);
