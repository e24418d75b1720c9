#pragma once

#include <QString>
#include <vector>

// The Vulkan physical devices the installed drivers offer, in the loader's
// order (the order GGML_VK_VISIBLE_DEVICES counts in), asked of the Vulkan
// loader directly: llama.cpp's backend hides CPU-type devices, which the
// device list still names.
namespace VulkanProbe {

enum class Type { discreteGpu, integratedGpu, virtualGpu, cpu, other };

struct PhysicalDevice {
  Type type;
  QString name;
};

// Empty without the Vulkan loader or without a driver.
std::vector<PhysicalDevice> physicalDevices();

}  // namespace VulkanProbe
