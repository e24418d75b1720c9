#include "model/PartInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

PartInfo PartInfo::read(const QString& path) {
  QFile file(path);
  // Small by its nature; anything larger is not ours.
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return {};
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  return {object.value(u"url").toString(), object.value(u"validator").toString(),
          qint64(object.value(u"total").toDouble())};
}

void PartInfo::write(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(QJsonObject{{"url", url}, {"validator", validator}, {"total", double(total)}}).toJson());
  file.commit();
}
