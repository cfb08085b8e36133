/*
 * Runs a node and publishes its map with the fixed settings laid over it. The node starts first,
 * so that the map carries its current ports.
 */
#include "tests/support/PublishedNode.h"

#include <utility>

namespace skbrow_test {

PublishedNode::PublishedNode(MapSettings settings)
    : settings_(std::move(settings))
{
}

PublishedNode::~PublishedNode() { node_.Stop(); }

void PublishedNode::Start()
{
    node_.Start();
    Publish();
}

void PublishedNode::Publish(const MapEdit& edit)
{
    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = settings_.localMachine;
    map.timeoutMs = settings_.timeoutMs;
    map.refreshMs = settings_.refreshMs;
    map.retryMs = settings_.retryMs;
    // Runs last, so an edit can override the settings too.
    if (edit)
        edit(map);
    map_.Publish(map);
}

}  // namespace skbrow_test
