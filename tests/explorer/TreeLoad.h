// Loads a node of an ExplorerTree through a worker, as the window does, and waits for it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/explorer/ResultQueue.h"
#include "tools/velto-explorer/model/ExplorerTree.h"

namespace explorer_test {

explorer::TreeChange LoadNode(explorer::ExplorerTree& tree, explorer::BrowseWorker& worker, ResultQueue& results,
                              explorer::NodeId node, bool force = false);
// The child of node whose path is path (compared as written), or kNoNode.
explorer::NodeId ChildNamed(const explorer::ExplorerTree& tree, explorer::NodeId node, const std::wstring& path);
std::vector<std::wstring> ChildPaths(const explorer::ExplorerTree& tree, explorer::NodeId node);
// The names of node's rows that its last refresh changed.
std::set<std::wstring> ChangedNames(const explorer::ExplorerTree& tree, explorer::NodeId node);

}  // namespace explorer_test
