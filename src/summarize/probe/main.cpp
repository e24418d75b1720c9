// Prints the Vulkan physical devices the installed drivers offer, one a line,
// in the loader's order (the order GGML_VK_VISIBLE_DEVICES counts in):
//   TYPE NAME
// TYPE is discrete, integrated, virtual, cpu or other. Nothing is printed
// without the loader or without a driver; the exit status is 0 either way.
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* typeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return "cpu";
    default:
      return "other";
  }
}

// The driver's name as one line.
std::string oneLine(const char* name) {
  std::string line(name);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

std::vector<std::string> devices() {
  // Opened at run time: without the loader there is simply no Vulkan device.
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

  std::vector<std::string> found;
  for (VkPhysicalDevice handle : handles) {
    VkPhysicalDeviceProperties p{};
    properties(handle, &p);
    found.push_back(std::string(typeName(p.deviceType)) + ' ' + oneLine(p.deviceName));
  }
  return found;
}

}  // namespace

int main() {
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's lavapipe makes a one-time allocation when it is first asked for its
  // devices and leaves it behind when the loader unloads it: not ours to free.
  __lsan_disable();
#endif
  for (const std::string& line : devices()) std::printf("%s\n", line.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
