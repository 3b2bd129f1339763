#include "records/history.h"

namespace records {

QJsonObject HallRecord::to_json() const {
  return {};
}
HallRecord hall_record(bool, const QString&, qint64) {
  return {};
}
std::optional<HallEntries> parse_hall(QByteArrayView) {
  return std::nullopt;
}
QByteArray format_hall(const HallEntries&) {
  return {};
}
HallEntries load_hall(const QString&) {
  return {};
}
bool save_hall(const QString&, const HallEntries&) {
  return false;
}
void remember_hall(HallEntries&, const HallRecord&) {}
QString keep_damaged(const QString&) {
  return {};
}

}  // namespace records
