#pragma once
// Where UI tests put the screenshots a person looks at: <build>/screenshots (set by CTest), or
// the current folder when a test binary is run by hand.
#include <QDir>
#include <QString>
#include <QWidget>

namespace test_support {

inline QString artifact_path(const QString& file) {
  QString dir = qEnvironmentVariable("TARVEL_ARTIFACTS");
  if (dir.isEmpty()) dir = QDir::currentPath() + "/screenshots";
  QDir().mkpath(dir);
  return dir + "/" + file;
}

// Renders the widget as it is now (offscreen works) and saves it as a PNG.
inline bool save_screenshot(QWidget& w, const QString& file) {
  return w.grab().save(artifact_path(file));
}

}  // namespace test_support
