#pragma once

#include <QString>
#include <iosfwd>
#include <vector>

// The devices the model can run on, and the one it runs on: a GPU (discrete
// before integrated) through llama.cpp's Vulkan backend where a driver offers
// one, otherwise the CPU. BREVIO_DEVICE=cpu or =vulkan forces either; a
// CPU-type Vulkan device (a software rasterizer such as lavapipe) is used only
// when Vulkan is forced and no other Vulkan device exists.
namespace Devices {

enum class Preference { automatic, cpu, vulkan };
// From BREVIO_DEVICE ("cpu", "vulkan"; anything else is automatic).
Preference preference();

enum class Kind { cpu, discreteGpu, integratedGpu, virtualGpu, cpuVulkan, otherVulkan };

struct Device {
  Kind kind = Kind::cpu;
  QString name;         // llama.cpp's name ("CPU", "Vulkan0"); empty for one it was not given
  QString description;  // the hardware's own name
  bool chosen = false;  // the model runs here when nothing fails
};

// Loads llama.cpp's CPU backend, the variant that fits this processor best,
// from lib/brevio beside the program's bin folder, and writes what it and the
// Vulkan side read from the environment; once, at the start of the process,
// before any other thread may read it (LlamaEngine::initializeBackend).
void prepareEnvironment();

// Once per process: finds the Vulkan devices (VulkanProbe, in a process of its
// own) and, where one is there to use, loads llama.cpp's Vulkan backend, which
// loads the drivers here. Returns at once after the first call.
void load();

// lib/brevio beside the program's bin folder, where the backends are.
QString folder();

// Whether a CPU backend is there (false when lib/brevio lacks every variant
// this processor can run); loads the backends.
bool hasCpu();

// The processor family whose CPU code was loaded ("haswell", "sse42", …);
// empty where the CPU backend is built into the programs. Loads the backends.
QString cpuCode();

// Every device found (the CPU first), with the chosen one marked; loads the backends.
std::vector<Device> list();

// The chosen device as llama.cpp's device index, -1 for the CPU.
int chosenIndex();

// Words for the user: "the CPU (NAME)" or "the GPU NAME (Vulkan)".
QString describe(int index);

// The Vulkan backend writes its allocation faults to std::cerr; while one of
// these lives, nothing it writes there is shown (a device that cannot take the
// model gives way to the CPU without a word).
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  std::streambuf* kept;
};

}  // namespace Devices
