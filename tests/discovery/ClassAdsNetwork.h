// An in-process simulated network for the discovery tests: the local machine "plant1" with the
// class-ads service ("CLASSADS" of "VeltoClassifieds") or without it, a network map that makes
// "localhost" reach it, and registered machines that are removed again at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simnet/ClassAdsService.h"
#include "simnet/Plant.h"
#include "tests/support/PublishedNode.h"

namespace discoverytest {

class ClassAdsNetwork {
public:
    // withService false: the machine runs but offers no class-ads service.
    explicit ClassAdsNetwork(std::vector<simnet::Advertisement> advertised = {}, bool withService = true);
    ~ClassAdsNetwork();
    ClassAdsNetwork(const ClassAdsNetwork&) = delete;
    ClassAdsNetwork& operator=(const ClassAdsNetwork&) = delete;

    simnet::ClassAdsService& Ads() { return *ads_; }
    // Writes the map again with edit applied.
    void Publish(const skbrow_test::PublishedNode::MapEdit& edit) { network_.Publish(edit); }
    simnet::SimService& Service();

private:
    skbrow_test::PublishedNode network_;
    std::shared_ptr<simnet::ClassAdsService> ads_;
};

// Registers names for the life of the object (through the registered-machine exports).
class RegisteredNames {
public:
    explicit RegisteredNames(std::vector<std::wstring> names);
    ~RegisteredNames();
    RegisteredNames(const RegisteredNames&) = delete;
    RegisteredNames& operator=(const RegisteredNames&) = delete;

private:
    std::vector<std::wstring> names_;
};

simnet::Advertisement Advert(const std::wstring& name, std::uint32_t flags);
simnet::Advertisement Advert(const std::wstring& name, std::uint32_t flags, const std::wstring& detailName,
                             std::uint32_t idData1);

}  // namespace discoverytest
