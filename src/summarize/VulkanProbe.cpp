#include "summarize/VulkanProbe.h"

#include <dlfcn.h>
#include <vulkan/vulkan.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
#if defined(__SANITIZE_ADDRESS__)
// Mesa's lavapipe makes a one-time allocation when it is first asked for its
// devices and leaves it behind when the loader unloads it with the instance:
// not ours to free, so not counted as our leak.
struct DriversUnchecked {
  DriversUnchecked() { __lsan_disable(); }
  ~DriversUnchecked() { __lsan_enable(); }
  DriversUnchecked(const DriversUnchecked&) = delete;
  DriversUnchecked& operator=(const DriversUnchecked&) = delete;
};
#else
struct DriversUnchecked {};
#endif
VulkanProbe::Type typeOf(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return VulkanProbe::Type::discreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return VulkanProbe::Type::integratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return VulkanProbe::Type::virtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return VulkanProbe::Type::cpu;
    default:
      return VulkanProbe::Type::other;
  }
}
}  // namespace

std::vector<VulkanProbe::PhysicalDevice> VulkanProbe::physicalDevices() {
  // Opened at run time: without the loader (or without any driver) there is
  // simply no Vulkan device, never a program that fails to start. The loader
  // stays open (the Vulkan backend needs it too); the drivers go with the instance.
  [[maybe_unused]] const DriversUnchecked unchecked;
  void* vulkan = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!vulkan) return {};
  const auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vulkan, "vkGetInstanceProcAddr"));
  if (!getProc) return {};
  const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance"));
  if (!createInstance) return {};

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Brevio";
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  if (createInstance(&info, nullptr, &instance) != VK_SUCCESS) return {};
  const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
  struct Owned {
    VkInstance instance;
    PFN_vkDestroyInstance destroy;
    ~Owned() {
      if (destroy) destroy(instance, nullptr);
    }
  } const owned{instance, destroy};
  const auto enumerate =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
  const auto properties =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
  if (!destroy || !enumerate || !properties) return {};
  uint32_t count = 0;
  if (enumerate(instance, &count, nullptr) != VK_SUCCESS || count == 0) return {};
  std::vector<VkPhysicalDevice> handles(count);
  if (enumerate(instance, &count, handles.data()) < 0) return {};
  handles.resize(count);

  std::vector<PhysicalDevice> found;
  for (VkPhysicalDevice handle : handles) {
    VkPhysicalDeviceProperties p{};
    properties(handle, &p);
    found.push_back({typeOf(p.deviceType), QString::fromUtf8(p.deviceName)});
  }
  return found;
}
