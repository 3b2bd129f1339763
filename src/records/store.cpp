#include "records/store.h"

#include <QDir>
#include <QStandardPaths>

namespace records {

Store parse_store(QByteArrayView) {
  return {};
}
QByteArray format_store(const Store&) {
  return {};
}
Store load_store(const QString&) {
  return {};
}
bool save_store(const QString&, const Store&) {
  return false;
}

QString level_key(const QString& level) {
  return level == "medium" || level == "hard" ? level : QStringLiteral("easy");
}

void count_result(Stats&, const QString&, bool) {}

QString data_dir() {
  return {};
}
QString store_path() {
  return data_dir() + "/" + STORE_FILE;
}
QString hall_path() {
  return data_dir() + "/" + HALL_FILE;
}

}  // namespace records
