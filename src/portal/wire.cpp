#include "portal/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "rules/vocabulary.h"

namespace portal {

namespace {

constexpr double LARGEST = std::numeric_limits<std::int32_t>::max();

// A value of the leaderboard as the list shows it: a string unchanged, a whole number in
// digits, anything else as `fallback`.
QString shown(const QJsonObject& row, const char* key, const QString& fallback) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (const std::optional<int> n = whole_number(v)) return QString::number(*n);
  return fallback;
}

// The array under `key`: missing counts as empty; another type is no array at all.
std::optional<QJsonArray> array_or_empty(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (v.isUndefined()) return QJsonArray();
  if (!v.isArray()) return std::nullopt;
  return v.toArray();
}

QString non_empty_string(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

std::optional<QJsonObject> parse_object(QByteArrayView body) {
  // Qt's JSON reader decodes each string with QString::fromUtf8, which drops a byte order mark
  // at the start of the string: a name or token beginning with U+FEFF would lose it. Written
  // as an escape it is the same JSON and is kept. (A mark outside a string is not JSON either
  // way; the one at the very start of the text Qt skips, and so does this.)
  QByteArray text = body.toByteArray();
  static const QByteArray mark = "\xEF\xBB\xBF";
  for (qsizetype at = text.indexOf(mark, 1); at > 0; at = text.indexOf(mark, at + 6)) {
    text.replace(at, mark.size(), "\\ufeff");
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

std::optional<int> whole_number(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double cut = std::trunc(value.toDouble());
  if (!std::isfinite(cut) || cut < 0 || cut > LARGEST) return std::nullopt;
  return static_cast<int>(cut);
}

QString strip_slashes(const QString& address) {
  qsizetype end = address.size();
  while (end > 0 && address[end - 1] == u'/') --end;
  return address.left(end);
}

bool usable_base(const QString& address) {
  if (!address.startsWith(QLatin1String("http://")) &&
      !address.startsWith(QLatin1String("https://"))) {
    return false;
  }
  const QUrl url(address, QUrl::StrictMode);
  // A query or fragment would swallow the path appended to it; a user name would have Qt send
  // credentials of its own.
  return url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
         url.userInfo().isEmpty();
}

QString host_of(const QString& address) {
  return QUrl(address).host();
}

QByteArray claim_body(const QString& name, const QString& version) {
  const QJsonObject body{{"name", name}, {"client", CLIENT_KIND}, {"version", version}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<Claim> parse_claim(int status, QByteArrayView body) {
  if (status != 201) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  Claim claim{non_empty_string(*o, "name"), non_empty_string(*o, "token"), 0};
  const std::optional<int> rating = whole_number(o->value(QLatin1String("rating")));
  if (claim.name.isEmpty() || claim.token.isEmpty() || !rating) return std::nullopt;
  claim.rating = *rating;
  return claim;
}

QString error_text(QByteArrayView body) {
  const std::optional<QJsonObject> o = parse_object(body);
  return o ? non_empty_string(*o, "error") : QString();
}

QByteArray report_body(const MatchReport& r) {
  const QString seed = QString::number(r.seed);
  const QString match_id =
      QStringLiteral("%1-%2-%3").arg(seed).arg(r.round).arg(qint64(r.elapsed_ms));
  const auto text = [](auto value) {
    const std::string_view key = Vocabulary::key(value);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
  };
  QJsonObject body{{"result", text(r.won ? PlayerResult::win : PlayerResult::loss)},
                   {"version", r.version},
                   {"match_id", match_id},
                   {"seed", seed},
                   {"size", text(r.size)},
                   {"level", text(r.level)},
                   {"client", CLIENT_KIND}};
  if (r.proof) {
    const MatchSetup& s = r.proof->setup;
    body.insert(
        QLatin1String("proof"),
        QJsonObject{{"format", r.proof->format},
                    {"engine", QString::fromStdString(r.proof->engine)},
                    {"size", text(s.size)},
                    {"colours", s.player_count},
                    {"level", text(s.level)},
                    {"character", text(s.difficulty)},
                    {"fog", s.fog},
                    {"symmetry", s.symmetry},
                    {"first", s.first_turn},
                    {"decisions", QString::fromStdString(encode_decisions(r.proof->decisions))}});
  }
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

Counting counting_of(const QJsonObject& object) {
  const QJsonValue rated = object.value(QLatin1String("rated"));
  // Anything but a plain boolean false is read as an older portal's silence: the report counted.
  if (!rated.isBool() || rated.toBool()) return {};
  static const std::pair<const char*, Counting::Reason> words[] = {
      {"practice", Counting::Reason::practice},
      {"copy", Counting::Reason::copy},
      {"unverified", Counting::Reason::unverified},
      {"voided", Counting::Reason::voided}};
  const QJsonValue reason = object.value(QLatin1String("reason"));
  for (const auto& [word, value] : words) {
    if (reason.isString() && reason.toString() == QLatin1String(word)) return {false, value};
  }
  return {false, Counting::Reason::none};
}

std::optional<RatingChange> parse_report(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<int> before = whole_number(o->value(QLatin1String("rating_before")));
  const std::optional<int> after = whole_number(o->value(QLatin1String("rating")));
  if (!before || !after) return std::nullopt;
  return RatingChange{*before, *after, counting_of(*o)};
}

std::optional<std::vector<BoardRow>> parse_board(int status, QByteArrayView body,
                                                 std::size_t most) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<QJsonArray> players = array_or_empty(*o, "players");
  if (!players) return std::nullopt;
  std::vector<BoardRow> rows;
  rows.reserve(std::min(most, std::size_t(players->size())));
  for (const QJsonValue& v : *players) {
    if (rows.size() >= most) break;
    if (!v.isObject()) continue;
    const QJsonObject p = v.toObject();
    const QString zero = QStringLiteral("0");
    int verified = 0;
    for (const char* key : {"verified_wins_easy", "verified_wins_medium", "verified_wins_hard"}) {
      // Held below the largest int: three counts near it must not overflow their sum.
      verified += std::min(whole_number(p.value(QLatin1String(key))).value_or(0), 1 << 29);
    }
    rows.push_back({shown(p, "name", {}), shown(p, "rating", {}), shown(p, "wins_easy", zero),
                    shown(p, "losses_easy", zero), shown(p, "wins_medium", zero),
                    shown(p, "losses_medium", zero), shown(p, "wins_hard", zero),
                    shown(p, "losses_hard", zero), verified});
  }
  return rows;
}

std::optional<History> parse_history(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<QJsonArray> matches = array_or_empty(*o, "matches");
  if (!matches) return std::nullopt;
  History history{non_empty_string(*o, "name"), {}};
  history.matches.reserve(matches->size());
  for (const QJsonValue& v : *matches) {
    if (v.isObject()) history.matches.push_back(v.toObject());
  }
  return history;
}

QString board_path(const QString& period) {
  return QStringLiteral("/api/leaderboard?period=") + period;
}

QString history_path(const QString& period) {
  return QStringLiteral("/api/history?period=") + period;
}

}  // namespace portal
