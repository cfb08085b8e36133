// The explorer's tree without any window: a node per browse path, loaded when it is first
// expanded, with its records, its state and the listing its last refresh replaced, against which
// a row is compared when someone asks whether it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/velto-explorer/model/BrowseWorker.h"
#include "tools/velto-explorer/model/RecordRow.h"

namespace explorer {

enum class NodeState { Unloaded, Loading, Loaded, Failed };

using NodeId = std::size_t;
constexpr NodeId kRootNode = 0;
constexpr NodeId kNoNode = static_cast<NodeId>(-1);

struct TreeNode {
    NodeId parent = kNoNode;
    std::wstring path;
    std::wstring label;
    std::uint16_t type = 0;  // the type of the record that named it (1 for machines)
    NodeState state = NodeState::Unloaded;
    std::int32_t hr = 0;           // the last browse's answer
    double milliseconds = 0;       // the last browse's time
    std::vector<NodeId> children;  // the browsable records, in listing order
    std::vector<RecordRow> rows;   // every record the browse showed
    RowText text;                  // the strings and data of rows
    bool alive = true;             // false once a refresh dropped it
    // The last load was a refresh: rows compare with before, the listing it replaced, until
    // ForgetChanges.
    bool refreshed = false;
    std::vector<RecordRow> before;
    RowText beforeText;
    // before's rows by name (the first of each), built by the first row not found in place.
    mutable std::map<std::wstring_view, std::size_t> beforeByName;
    mutable bool beforeIndexed = false;
};

// A listing no node references any more, for its owner to free where it likes.
struct RetiredListing {
    std::vector<RecordRow> rows;
    RowText text;
};

// What Apply did to the tree, for the window to mirror.
struct TreeChange {
    NodeId node = kNoNode;
    std::vector<NodeId> added;
    std::vector<NodeId> removed;
    // The listing the last refresh before this result compared against, no longer referenced by
    // the tree: the caller frees it where it likes (the window hands it to the browse thread).
    std::vector<RecordRow> replacedRows;
    RowText replacedText;
};

class ExplorerTree {
public:
    ExplorerTree();

    const TreeNode& Node(NodeId id) const { return nodes_.at(id); }
    // The live node of path (compared without case), or kNoNode.
    NodeId Find(const std::wstring& path) const;
    // The browse that loads (or refreshes) node; marks it Loading.
    BrowseRequest Load(NodeId id, bool force);
    // Takes a result for a node: its rows, its children (kept where their path stays, so a
    // refresh keeps what was expanded below them) and, after a refresh, the listing it replaced.
    // A result for a path the tree has no node of answers node kNoNode and changes nothing.
    // Compares no rows: a first load has nothing to compare with, and a refresh's rows are
    // compared one by one when asked (RowChanged).
    TreeChange Apply(BrowseResult result);
    // Whether rows[index] of node is new or different in its last refresh (false after a first
    // load, a failure or ForgetChanges).
    bool RowChanged(NodeId id, std::size_t index) const;
    // Every node's refresh marks end: answers the listings they compared with.
    std::vector<RetiredListing> ForgetChanges();
    // A load given up before its answer: the node is as it was before Load.
    void Unload(NodeId id);
    // Adds a node for a path reached by hand (the address bar) below the deepest node that leads
    // to it, or the root; answers it.
    NodeId AddLoose(const std::wstring& path);

private:
    void Drop(NodeId id);
    NodeId NewNode(NodeId parent, const std::wstring& path, const std::wstring& label, std::uint16_t type);

    std::vector<TreeNode> nodes_;
};

}  // namespace explorer
