#include "ParentChain.h"

#include <vector>

#include "examples/cpp/BrowsePaths.h"

ChainResult BrowseWithParents(IVeltoBrowserEx2* browser, const std::wstring& path, bool force)
{
    for (const std::wstring& above : browsepaths::PathsAbove(path)) {
        const HRESULT hr = browser->BrowseEx(above.c_str(), false);
        if (FAILED(hr))
            return ChainResult{hr, above};
    }
    return ChainResult{browser->BrowseEx(path.c_str(), force), path};
}
