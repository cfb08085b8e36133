/*
 * Uppercases a copy in place through Windows, so the result keeps the text's length.
 */
#include "simnet/FoldCase.h"

#include <windows.h>

namespace simnet {

std::wstring FoldCase(const std::wstring& text)
{
    std::wstring folded = text;
    if (!folded.empty())
        CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    return folded;
}

}  // namespace simnet
