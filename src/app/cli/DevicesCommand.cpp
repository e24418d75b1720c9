#include "app/cli/Cli.h"
#include "summarize/Devices.h"

namespace {

QString kindText(Devices::Kind kind) {
  switch (kind) {
    case Devices::Kind::cpu:
      return QStringLiteral("CPU");
    case Devices::Kind::discreteGpu:
      return QStringLiteral("GPU, Vulkan");
    case Devices::Kind::integratedGpu:
      return QStringLiteral("integrated GPU, Vulkan");
    case Devices::Kind::virtualGpu:
      return QStringLiteral("virtual GPU, Vulkan");
    case Devices::Kind::cpuVulkan:
      return QStringLiteral("software Vulkan device, used only with BREVIO_DEVICE=vulkan");
    case Devices::Kind::otherVulkan:
      break;
  }
  return QStringLiteral("Vulkan device");
}

int devices(const QStringList& args) {
  if (!args.isEmpty()) {
    Cli::printError(QStringLiteral("brevio-cli: devices takes no arguments"));
    return 2;
  }
  QString text;
  for (const Devices::Device& device : Devices::list()) {
    QString kind = kindText(device.kind);
    // Which of llama.cpp's CPU builds this processor runs.
    if (device.kind == Devices::Kind::cpu && !Devices::cpuCode().isEmpty())
      kind += QStringLiteral(", code for %1").arg(Devices::cpuCode());
    text += QStringLiteral("%1 %2 (%3)\n")
                .arg(device.chosen ? QStringLiteral("*") : QStringLiteral(" "), device.description, kind);
  }
  text += QStringLiteral("The model runs on %1").arg(Devices::describe(Devices::chosenIndex()));
  switch (Devices::preference()) {
    case Devices::Preference::cpu:
      text += QStringLiteral(", as BREVIO_DEVICE=cpu asks.\n");
      break;
    case Devices::Preference::vulkan:
      text += Devices::chosenIndex() < 0
                  ? QStringLiteral(": BREVIO_DEVICE=vulkan asks for a Vulkan device, and there is none.\n")
                  : QStringLiteral(", as BREVIO_DEVICE=vulkan asks.\n");
      break;
    case Devices::Preference::automatic:
      text += QStringLiteral(".\n");
      break;
  }
  Cli::print(text);
  return 0;
}

const Cli::Registrar registrar(Cli::Command{
    QStringLiteral("devices"), QStringLiteral("devices"),
    QStringLiteral("list the devices the model can run on; * marks the one it runs on (BREVIO_DEVICE=cpu or vulkan "
                   "forces one)"),
    devices});

}  // namespace
