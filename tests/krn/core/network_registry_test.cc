/*
 * Checks the registry that turns a network type into a new network object, and the operations
 * CoreMLNetwork leaves to its base class. Factories sit in a map shared by the whole process, so
 * the test that adds a type of its own removes it at the end. The last test shows that such base
 * operations return 0x6000 and name the missing function, while setting the CPU thread count
 * succeeds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "krn/core/abstract_network.h"
#include "krn/core/default_network.h"
#include "krn/device/metal/coreml_network.h"

namespace krni {
namespace {

// A network type no real network uses.
constexpr NetworkType kTestNetworkType = static_cast<NetworkType>(0x7ff1);

// Deriving from a concrete network spares the tests an implementation of the abstract interface;
// only the dynamic type matters.
class FirstNetwork : public CoreMLNetwork {};
class SecondNetwork : public CoreMLNetwork {};

TEST(NetworkRegistryTest, LookUpsGiveNewNetworksOfTheRegisteredType) {
    std::shared_ptr<AbstractNetwork> first = NetworkImplManager::GetNetworkImpl(NETWORK_TYPE_DEFAULT);
    std::shared_ptr<AbstractNetwork> second = NetworkImplManager::GetNetworkImpl(NETWORK_TYPE_DEFAULT);
    ASSERT_NE(dynamic_cast<DefaultNetwork*>(first.get()), nullptr);
    ASSERT_NE(dynamic_cast<DefaultNetwork*>(second.get()), nullptr);
    // Both objects are still alive, so different addresses mean that each lookup made its own
    // network.
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<CoreMLNetwork*>(NetworkImplManager::GetNetworkImpl(NETWORK_TYPE_COREML).get()), nullptr);
    EXPECT_EQ(NetworkImplManager::GetNetworkImpl(static_cast<NetworkType>(5)), nullptr);
}

TEST(NetworkRegistryTest, NullFactoryIsIgnoredAndALaterFactoryReplaces) {
    // Done on a type in real use: if null replaced the factory, later lookups of the default
    // network in this process would fail too.
    NetworkImplManager::RegisterNetworkImplFactory(NETWORK_TYPE_DEFAULT, nullptr);
    EXPECT_NE(dynamic_cast<DefaultNetwork*>(NetworkImplManager::GetNetworkImpl(NETWORK_TYPE_DEFAULT).get()), nullptr);

    NetworkImplManager::RegisterNetworkImplFactory(kTestNetworkType, new NetworkImplFactory<FirstNetwork>());
    NetworkImplManager::RegisterNetworkImplFactory(kTestNetworkType, new NetworkImplFactory<SecondNetwork>());
    // The null comes last, so the lookup proves two things: the second factory replaced the first,
    // and null did not remove it.
    NetworkImplManager::RegisterNetworkImplFactory(kTestNetworkType, nullptr);
    EXPECT_NE(dynamic_cast<SecondNetwork*>(NetworkImplManager::GetNetworkImpl(kTestNetworkType).get()), nullptr);
    // Restores the shared map, so other tests do not find this type registered.
    NetworkImplManager::GetNetworkImplFactoryMap().erase(kTestNetworkType);
}

TEST(NetworkRegistryTest, CoreMLNetworkKeepsTheBaseQueueDepthAndThreadOperations) {
    CoreMLNetwork network;
    NetworkConfig net_config;
    ModelConfig model_config;
    // The default config names the ARM device; the CoreML network needs Metal's.
    EXPECT_EQ(network.Init(net_config, model_config, nullptr, {}, {}, true), 0x9000);

    testing::internal::CaptureStderr();
    // The base class answers this call, so the message speaks of a subclass and ends with the name
    // of the function; the same line goes to stderr.
    Status status = network.ShareCommandQueue(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0x6000);
    EXPECT_EQ(status.message(), "Subclass of AbstractNetwork must implement this func ShareCommandQueue");
    EXPECT_NE(log.find("Subclass of AbstractNetwork must implement this func ShareCommandQueue\n"), std::string::npos);

    testing::internal::CaptureStderr();
    int depth = 0;
    status = network.SetCommandBufferCommitDepth(2);
    EXPECT_EQ(status, 0x6000);
    EXPECT_EQ(status.message(), "Subclass of AbstractNetwork must implement this func SetCommandBufferCommitDepth");
    status = network.GetCommandBufferCommitDepth(&depth);
    EXPECT_EQ(status, 0x6000);
    EXPECT_EQ(status.message(), "Subclass of AbstractNetwork must implement this func GetCommandBufferCommitDepth");
    // The text is dropped; the call is needed to end the capture and let stderr through again.
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(network.SetCpuNumThreads(4), KRN_OK);
}

}  // namespace
}  // namespace krni
