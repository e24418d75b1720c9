#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The build tree's programs and folders, found from the running test program, which
// the build puts in its bin folder. No compile command names where the tree is, so
// the compiler cache serves every checkout and build folder alike.
namespace BuildTree {

// The build's bin folder, or a program in it.
inline QString bin(const QString& program = {}) {
  static const QString dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
  return program.isEmpty() ? dir : dir + u'/' + program;
}

// A file or folder of the build tree, by its path in the tree ("screenshots/shell").
inline QString path(const QString& inTree) { return QDir::cleanPath(bin() + QStringLiteral("/../") + inTree); }

// A file of the scripted test models ("answer.gguf", "answer.txt").
inline QString testModel(const QString& file) { return path(QStringLiteral("test-models/") + file); }

}  // namespace BuildTree
