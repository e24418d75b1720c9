#include "summarize/Devices.h"

#include <dlfcn.h>
#include <ggml-backend.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "summarize/VulkanProbe.h"

namespace {

std::once_flag once;
std::vector<VulkanProbe::PhysicalDevice> physical;  // written once, before `once` or under it
bool probed = false;
QString cpuVariant;  // written once, under `once`

bool hasGpu() {
  return std::any_of(physical.begin(), physical.end(),
                     [](const VulkanProbe::PhysicalDevice& d) { return d.type != VulkanProbe::Type::cpu; });
}

// Where the backend libraries are: lib/brevio beside the program's bin folder,
// in the build tree and where the programs are installed alike.
QString backendDir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return QString();
  exe[n] = '\0';
  return QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(exe)).absolutePath() + QStringLiteral("/../lib/brevio"));
}

bool isVulkan(ggml_backend_dev_t dev) {
  return qstrcmp(ggml_backend_reg_name(ggml_backend_dev_backend_reg(dev)), "Vulkan") == 0;
}

Devices::Kind kindOf(VulkanProbe::Type type) {
  switch (type) {
    case VulkanProbe::Type::discreteGpu:
      return Devices::Kind::discreteGpu;
    case VulkanProbe::Type::integratedGpu:
      return Devices::Kind::integratedGpu;
    case VulkanProbe::Type::virtualGpu:
      return Devices::Kind::virtualGpu;
    case VulkanProbe::Type::cpu:
      return Devices::Kind::cpuVulkan;
    case VulkanProbe::Type::other:
      break;
  }
  return Devices::Kind::otherVulkan;
}

Devices::Kind kindOf(ggml_backend_dev_t dev) {
  const QString description = QString::fromUtf8(ggml_backend_dev_description(dev));
  for (const VulkanProbe::PhysicalDevice& d : physical)
    if (d.name == description) return kindOf(d.type);
  switch (ggml_backend_dev_type(dev)) {
    case GGML_BACKEND_DEVICE_TYPE_CPU:
      return Devices::Kind::cpu;
    case GGML_BACKEND_DEVICE_TYPE_GPU:
      return Devices::Kind::discreteGpu;
    case GGML_BACKEND_DEVICE_TYPE_IGPU:
      return Devices::Kind::integratedGpu;
    default:
      return Devices::Kind::otherVulkan;
  }
}

void silence(ggml_log_level, const char*, void*) {}

void writeEnvironment() {
  using Devices::Preference;
  // Mesa's device-select layer would connect to the display server to put the
  // display's GPU first; the choice here needs no display (a discrete GPU
  // comes first anyway), and the device list keeps one order.
  setenv("NODEVICE_SELECT", "1", 0);
  // llama.cpp's Vulkan backend hides CPU-type devices; forced, with nothing
  // else there, the first of them is shown to it (unless the user chose).
  if (Devices::preference() != Preference::vulkan || getenv("GGML_VK_VISIBLE_DEVICES")) return;
  physical = VulkanProbe::physicalDevices(backendDir());
  probed = true;
  if (hasGpu()) return;
  const auto cpu = std::find_if(physical.begin(), physical.end(),
                                [](const VulkanProbe::PhysicalDevice& d) { return d.type == VulkanProbe::Type::cpu; });
  if (cpu != physical.end())
    setenv("GGML_VK_VISIBLE_DEVICES", QByteArray::number(cpu - physical.begin()).constData(), 1);
}

// A Vulkan backend built with the programs' own llama.cpp links their ggml core
// (libggml-base.so.0) and fits it. One from the publisher's build comes with the
// libggml-base.so it was linked with: the programs' core, of the same release,
// is loaded first, so the backend's calls bind to that one, and its own copy is
// only read for its version: another release's backend is not loaded. Returns
// whether the backend there fits.
bool prepareBase(const QByteArray& dir) {
  const QByteArray path = dir + "/libggml-base.so";
  if (!QFileInfo::exists(QFile::decodeName(path))) return true;
  void* base = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!base) return false;
  const auto version = reinterpret_cast<decltype(&ggml_version)>(dlsym(base, "ggml_version"));
  const auto setLog = reinterpret_cast<decltype(&ggml_log_set)>(dlsym(base, "ggml_log_set"));
  if (!version || !setLog || qstrcmp(version(), ggml_version()) != 0) return false;
  setLog(silence, nullptr);  // nothing is logged, also by the backend
  return true;
}

// The CPU backend comes once per processor family (libggml-cpu-haswell.so, …),
// each able to say how well it fits this processor: the best one is loaded, as
// llama.cpp itself chooses among them. A score of 0 means the processor lacks
// an instruction the variant uses. Where the backend is built in (a build
// against another llama.cpp checkout), there is nothing to load.
void loadCpu(const QByteArray& dir) {
  if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) return;
  const QString prefix = QStringLiteral("libggml-cpu-");
  QString best;
  int bestScore = 0;
  const QStringList files = QDir(QFile::decodeName(dir)).entryList({prefix + QStringLiteral("*.so")}, QDir::Files);
  for (const QString& file : files) {
    void* library = dlopen(QFile::encodeName(QFile::decodeName(dir) + u'/' + file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    using Score = int (*)();
    const auto score = reinterpret_cast<Score>(dlsym(library, "ggml_backend_score"));
    const int value = score ? score() : 0;
    dlclose(library);
    if (value > bestScore) {
      bestScore = value;
      best = file;
    }
  }
  if (best.isEmpty()) return;
  if (ggml_backend_load(QFile::encodeName(QFile::decodeName(dir) + u'/' + best).constData()))
    cpuVariant = best.mid(prefix.size()).chopped(3);
}

void loadBackends() {
  const QByteArray dir = QFile::encodeName(backendDir());
  ggml_log_set(silence, nullptr);
  const bool fits = prepareBase(dir);
  if (!probed) physical = VulkanProbe::physicalDevices(backendDir());
  const Devices::Preference preference = Devices::preference();
  const bool anyGpu = hasGpu();
  // The Vulkan backend costs a driver instance and memory: only where it has a device to use.
  const bool wanted = preference == Devices::Preference::vulkan      ? !physical.empty()
                      : preference == Devices::Preference::automatic ? anyGpu
                                                                     : false;
  if (wanted && fits) ggml_backend_load(QByteArray(dir + "/libggml-vulkan.so").constData());
}

}  // namespace

void Devices::prepareEnvironment() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    ggml_log_set(silence, nullptr);
    // The CPU backend's first initialisation writes the environment (OpenMP's
    // settings), so it is loaded here too; and first, so the CPU keeps the
    // first device index.
    loadCpu(QFile::encodeName(backendDir()));
    writeEnvironment();
  });
}

Devices::Preference Devices::preference() {
  const QByteArray value = QByteArray(getenv("BREVIO_DEVICE")).trimmed().toLower();
  if (value == "cpu") return Preference::cpu;
  if (value == "vulkan") return Preference::vulkan;
  return Preference::automatic;
}

void Devices::load() {
  prepareEnvironment();  // already done where the programs start
  std::call_once(once, loadBackends);
}

QString Devices::folder() {
  return backendDir();
}

QString Devices::cpuCode() {
  load();
  return cpuVariant;
}

bool Devices::hasCpu() {
  load();
  return ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr;
}

int Devices::chosenIndex() {
  load();
  const Preference preference = Devices::preference();
  if (preference == Preference::cpu) return -1;
  int best = -1, bestRank = 0;
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    ggml_backend_dev_t dev = ggml_backend_dev_get(i);
    if (!isVulkan(dev)) continue;
    const Kind kind = kindOf(dev);
    // A discrete GPU before an integrated one, before anything else that is
    // not a CPU; a CPU-type device only when Vulkan is forced.
    int rank = kind == Kind::discreteGpu ? 4 : kind == Kind::integratedGpu ? 3 : kind == Kind::cpuVulkan ? 1 : 2;
    if (kind == Kind::cpuVulkan && preference != Preference::vulkan) rank = 0;
    if (rank > bestRank) {
      best = static_cast<int>(i);
      bestRank = rank;
    }
  }
  return best;
}

std::vector<Devices::Device> Devices::list() {
  load();
  const int chosen = chosenIndex();
  std::vector<Device> devices;
  if (ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU))
    devices.push_back({Kind::cpu, QString::fromUtf8(ggml_backend_dev_name(cpu)),
                       QString::fromUtf8(ggml_backend_dev_description(cpu)), chosen < 0});
  QStringList given;
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    ggml_backend_dev_t dev = ggml_backend_dev_get(i);
    if (!isVulkan(dev)) continue;
    const QString description = QString::fromUtf8(ggml_backend_dev_description(dev));
    given.append(description);
    devices.push_back(
        {kindOf(dev), QString::fromUtf8(ggml_backend_dev_name(dev)), description, static_cast<int>(i) == chosen});
  }
  // Those the backend was not given (CPU-type ones, or all when it was not loaded).
  for (const VulkanProbe::PhysicalDevice& d : physical)
    if (!given.removeOne(d.name)) devices.push_back({kindOf(d.type), QString(), d.name, false});
  return devices;
}

QString Devices::describe(int index) {
  load();
  if (index < 0 || static_cast<size_t>(index) >= ggml_backend_dev_count()) {
    ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
    const QString name = cpu ? QString::fromUtf8(ggml_backend_dev_description(cpu)).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("the CPU") : QStringLiteral("the CPU (%1)").arg(name);
  }
  ggml_backend_dev_t dev = ggml_backend_dev_get(static_cast<size_t>(index));
  const QString name = QString::fromUtf8(ggml_backend_dev_description(dev)).trimmed();
  switch (kindOf(dev)) {
    case Kind::discreteGpu:
    case Kind::integratedGpu:
    case Kind::virtualGpu:
      return QStringLiteral("the GPU %1 (Vulkan)").arg(name);
    default:
      return QStringLiteral("the Vulkan device %1").arg(name);
  }
}

Devices::QuietErrors::QuietErrors() : kept(std::cerr.rdbuf(nullptr)) {}

Devices::QuietErrors::~QuietErrors() {
  std::cerr.rdbuf(kept);
  std::cerr.clear();
}
