#include "tools/velto-explorer/model/ExplorerTree.h"

#include <windows.h>

#include <map>
#include <utility>

#include "tools/velto-explorer/model/ChildPath.h"

namespace explorer {
namespace {

std::wstring Folded(const std::wstring& s)
{
    std::wstring out(s);
    if (!out.empty())
        CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

// The last component of a path, as the tree shows it.
std::wstring LabelOf(const std::wstring& path, const RecordRow& row)
{
    if (!row.name.empty() && row.name[0] != L'\\')
        return std::wstring(row.name);
    const std::size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace

ExplorerTree::ExplorerTree() { NewNode(kNoNode, L"\\\\", L"\\\\", 0); }

NodeId ExplorerTree::NewNode(NodeId parent, const std::wstring& path, const std::wstring& label, std::uint16_t type)
{
    TreeNode node;
    node.parent = parent;
    node.path = path;
    node.label = label;
    node.type = type;
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

NodeId ExplorerTree::Find(const std::wstring& path) const
{
    const std::wstring folded = Folded(path);
    for (NodeId id = 0; id < nodes_.size(); ++id)
        if (nodes_[id].alive && Folded(nodes_[id].path) == folded)
            return id;
    return kNoNode;
}

BrowseRequest ExplorerTree::Load(NodeId id, bool force)
{
    TreeNode& node = nodes_.at(id);
    node.state = NodeState::Loading;
    BrowseRequest request;
    request.path = node.path;
    request.force = force;
    request.expectedRows = node.rows.size();
    // Records of a process (types 4 to 7) take their kind from the listing above them: their
    // ancestors below the root, top first. Machines and processes are browsed by their path.
    if (node.type >= BrowseTypeProcessManagerEntry)
        for (NodeId up = node.parent; up != kNoNode && up != kRootNode; up = nodes_[up].parent)
            request.ancestors.insert(request.ancestors.begin(), nodes_[up].path);
    return request;
}

TreeChange ExplorerTree::Apply(BrowseResult result)
{
    TreeChange change;
    const NodeId id = Find(result.path);
    if (id == kNoNode)
        return change;
    change.node = id;
    TreeNode& node = nodes_[id];
    node.hr = result.hr;
    node.milliseconds = result.milliseconds;
    node.beforeByName.clear();
    node.beforeIndexed = false;
    if (result.hr < 0) {
        node.state = NodeState::Failed;
        node.refreshed = false;
        change.replacedRows = std::move(node.before);
        change.replacedText = std::move(node.beforeText);
        node.before.clear();
        return change;
    }
    node.refreshed = node.state == NodeState::Loaded || !node.rows.empty();
    change.replacedRows = std::exchange(node.before, std::exchange(node.rows, std::move(result.rows)));
    change.replacedText = std::exchange(node.beforeText, std::exchange(node.text, std::move(result.text)));
    node.state = NodeState::Loaded;

    std::map<std::wstring, NodeId> kept;
    for (NodeId child : node.children)
        kept[Folded(nodes_[child].path)] = child;
    std::vector<NodeId> children;
    const std::wstring parentPath = node.path;
    for (const RecordRow& row : nodes_[id].rows) {
        if (!row.Has(BrowseFieldType) || !BrowsableType(row.type))
            continue;
        const std::wstring path = ChildPath(parentPath, row);
        auto it = kept.find(Folded(path));
        if (it != kept.end()) {
            nodes_[it->second].type = row.type;
            children.push_back(it->second);
            kept.erase(it);
            continue;
        }
        const NodeId added = NewNode(id, path, LabelOf(path, row), row.type);
        children.push_back(added);
        change.added.push_back(added);
    }
    for (const auto& gone : kept) {
        Drop(gone.second);
        change.removed.push_back(gone.second);
    }
    nodes_[id].children = std::move(children);
    return change;
}

bool ExplorerTree::RowChanged(NodeId id, std::size_t index) const
{
    const TreeNode& node = nodes_.at(id);
    if (!node.refreshed || index >= node.rows.size())
        return false;
    // A refresh mostly answers the same rows in the same order: those compare in place, and only
    // the rest are looked up by name.
    const RecordRow& row = node.rows[index];
    if (index < node.before.size() && node.before[index].name == row.name)
        return !node.before[index].SameContent(row);
    if (!node.beforeIndexed) {
        for (std::size_t i = 0; i < node.before.size(); ++i)
            node.beforeByName.emplace(node.before[i].name, i);
        node.beforeIndexed = true;
    }
    auto it = node.beforeByName.find(row.name);
    return it == node.beforeByName.end() || !node.before[it->second].SameContent(row);
}

std::vector<RetiredListing> ExplorerTree::ForgetChanges()
{
    std::vector<RetiredListing> out;
    for (TreeNode& node : nodes_) {
        if (!node.refreshed && node.before.empty())
            continue;
        node.refreshed = false;
        node.beforeByName.clear();
        node.beforeIndexed = false;
        out.push_back(RetiredListing{std::move(node.before), std::move(node.beforeText)});
        node.before.clear();
    }
    return out;
}

void ExplorerTree::Unload(NodeId id)
{
    TreeNode& node = nodes_.at(id);
    if (node.state == NodeState::Loading)
        node.state = node.rows.empty() && node.children.empty() ? NodeState::Unloaded : NodeState::Loaded;
}

void ExplorerTree::Drop(NodeId id)
{
    nodes_[id].alive = false;
    for (NodeId child : nodes_[id].children)
        Drop(child);
}

NodeId ExplorerTree::AddLoose(const std::wstring& path)
{
    const NodeId existing = Find(path);
    if (existing != kNoNode)
        return existing;
    // Below the deepest node whose path leads to it, else below the root.
    const std::wstring folded = Folded(path);
    NodeId parent = kRootNode;
    std::size_t best = 0;
    for (NodeId id = 1; id < nodes_.size(); ++id) {
        const std::wstring p = Folded(nodes_[id].path);
        if (nodes_[id].alive && p.size() > best && folded.size() > p.size() && folded.compare(0, p.size(), p) == 0 &&
            folded[p.size()] == L'\\') {
            parent = id;
            best = p.size();
        }
    }
    const std::wstring label = parent == kRootNode ? path : path.substr(nodes_[parent].path.size() + 1);
    const NodeId id = NewNode(parent, path, label, 0);
    nodes_[parent].children.push_back(id);
    return id;
}

}  // namespace explorer
