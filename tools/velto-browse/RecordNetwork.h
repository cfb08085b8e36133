// The walk of --record: lists PATH and everything below it as -r does, and keeps every field of
// every record (hidden ones too) with the listing and the kind of browse that answered it.
#pragma once

#include <string>

#include "RecordedNetwork.h"
#include "browser/VeltoBrowser.h"

// Walks from start at most maxDepth levels down; progress goes to standard error once a second
// unless quiet, and each failed listing below start is named there. The failure of start itself
// is answered in hr.
RecordedNetwork RecordNetwork(IVeltoBrowserEx2* browser, const std::wstring& start, int maxDepth, bool quiet,
                              HRESULT& hr);
