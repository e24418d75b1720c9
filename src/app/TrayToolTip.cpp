#include "app/TrayToolTip.h"

#include <cmath>

namespace TrayToolTip {

QString text(const Facts& facts) {
  QString doing;
  switch (facts.model) {
    case ModelManager::Kind::downloading:
      // Truncated like the setup view's figure: 100% only once it is all there.
      doing = QStringLiteral("Downloading the model\u2026 %1%").arg(int(std::floor(facts.fraction * 100)));
      break;
    case ModelManager::Kind::failed:
      doing = QStringLiteral("The model download failed");
      break;
    case ModelManager::Kind::idle:
      doing = QStringLiteral("The model is not downloaded yet");
      break;
    case ModelManager::Kind::ready:
      doing = !facts.working           ? QStringLiteral("Ready")
              : facts.status.isEmpty() ? QStringLiteral("Summarizing\u2026")
                                       : facts.status;
      break;
  }
  QString tip = QStringLiteral("Brevio\n") + doing;
  if (!facts.hotKeyTrouble.isEmpty()) tip += u'\n' + facts.hotKeyTrouble;
  return tip;
}

}  // namespace TrayToolTip
