#pragma once

#include <QString>
#include <vector>

// The Vulkan physical devices the installed drivers offer, in the loader's
// order (the order GGML_VK_VISIBLE_DEVICES counts in), asked of the Vulkan
// loader directly: llama.cpp's backend hides CPU-type devices, which the
// device list still names. The loader is asked in a short-lived process of
// its own (brevio-vulkan-devices, beside the backends): it loads every driver
// installed, and Mesa's bring LLVM, which stays in a process once loaded.
namespace VulkanProbe {

enum class Type { discreteGpu, integratedGpu, virtualGpu, cpu, other };

struct PhysicalDevice {
  Type type;
  QString name;
};

// The helper's name in `folder`.
inline constexpr char helperName[] = "brevio-vulkan-devices";

// Empty without the Vulkan loader, without a driver, or when the helper in
// `folder` is missing, fails or has not answered within `timeoutMs`.
std::vector<PhysicalDevice> physicalDevices(const QString& folder, int timeoutMs = 20000);

// The helper's output, one "TYPE NAME" line a device; lines of another form are left out.
std::vector<PhysicalDevice> parse(const QByteArray& output);

}  // namespace VulkanProbe
