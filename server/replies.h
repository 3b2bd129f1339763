#pragma once
// The JSON replies every route of the portal sends: never cached, and an error as one object.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "http.h"

namespace portal {

inline constexpr const char* kJson = "application/json; charset=utf-8";

inline void send(http::Response& res, int status, const QJsonObject& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

inline void fail(http::Response& res, int status, const char* text) {
  send(res, status, QJsonObject{{"error", QString::fromUtf8(text)}});
}

inline void unauthorized(http::Response& res) {
  res.set_header("WWW-Authenticate", "Bearer realm=\"tarvel\"");
  fail(res, 401, "Нужен действующий ключ игрока");
}

}  // namespace portal
