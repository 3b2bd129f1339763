#pragma once
// Whole-file reads and writes for the record tests' fixtures.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace test_files {

inline QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void spit(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace test_files
