#include "RecordPlant.h"

#include <cstdio>

#include "BrowseOutput.h"
#include "ErrorText.h"
#include "TextEncoding.h"
#include "PlantWriter.h"
#include "RecordNetwork.h"
#include "browser/VeltoBrowser.h"

int RecordPlant(const std::wstring& file, const std::wstring& path, int maxDepth, bool quiet)
{
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
        std::fputs("velto-browse: the browser could not be created\n", stderr);
        return 1;
    }
    IVeltoBrowserEx2* ex = nullptr;
    HRESULT hr = browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&ex));
    RecordedNetwork network;
    if (SUCCEEDED(hr)) {
        network = RecordNetwork(ex, path, maxDepth, quiet, hr);
        ex->Release();
    }
    browser->Release();
    if (FAILED(hr)) {
        std::fprintf(stderr, "velto-browse: %s; nothing recorded\n",
                     FailureLine(path, static_cast<std::uint32_t>(hr)).c_str());
        return 1;
    }
    std::string problem;
    if (!WriteFileInPlace(file, PlantText(network), problem)) {
        std::fprintf(stderr, "velto-browse: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
