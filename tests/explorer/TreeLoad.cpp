/*
 * Turns the worker's asynchronous browse into one blocking step for tests and reads the tree's
 * state back in forms that are easy to compare. LoadNode takes the request from the tree and
 * applies the answer to it on the calling thread; the other functions only read.
 */
#include "tests/explorer/TreeLoad.h"

#include <stdexcept>

namespace explorer_test {

explorer::TreeChange LoadNode(explorer::ExplorerTree& tree, explorer::BrowseWorker& worker, ResultQueue& results,
                              explorer::NodeId node, bool force)
{
    // No earlier result may be waiting in the queue: Next would return that one, and it would be
    // applied instead of this request's.
    worker.Submit(tree.Load(node, force));
    std::unique_ptr<explorer::BrowseResult> result = results.Next();
    if (!result)
        throw std::runtime_error("no browse result");
    return tree.Apply(std::move(*result));
}

explorer::NodeId ChildNamed(const explorer::ExplorerTree& tree, explorer::NodeId node, const std::wstring& path)
{
    for (explorer::NodeId child : tree.Node(node).children)
        if (tree.Node(child).path == path)
            return child;
    return explorer::kNoNode;
}

std::vector<std::wstring> ChildPaths(const explorer::ExplorerTree& tree, explorer::NodeId node)
{
    std::vector<std::wstring> out;
    for (explorer::NodeId child : tree.Node(node).children)
        out.push_back(tree.Node(child).path);
    return out;
}

std::set<std::wstring> ChangedNames(const explorer::ExplorerTree& tree, explorer::NodeId node)
{
    // A set, so rows that share a name count once and listing order does not matter.
    std::set<std::wstring> out;
    const std::vector<explorer::RecordRow>& rows = tree.Node(node).rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (tree.RowChanged(node, i))
            out.emplace(rows[i].name);
    return out;
}

}  // namespace explorer_test
