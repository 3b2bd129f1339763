#include "proofs.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "proof_identity.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"

namespace portal {

namespace {

ProofJudgement judgement(ProofJudgement::Kind kind, const QString& text = {}) {
  ProofJudgement out;
  out.kind = kind;
  out.error = text;
  return out;
}

ProofJudgement refused(const char* text) {
  return judgement(ProofJudgement::Kind::refused, QString::fromUtf8(text));
}

std::optional<int> small_int(const QJsonValue& v, int low, int high) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d != static_cast<double>(static_cast<int>(d)) || d < low || d > high) return std::nullopt;
  return static_cast<int>(d);
}

// The round the game put in the report's id.
std::optional<int> round_of(const QString& match_id) {
  static const QRegularExpression shape(
      QRegularExpression::anchoredPattern("[0-9]{1,10}-([0-9]{1,9})-[0-9]{1,19}"));
  const QRegularExpressionMatch m = shape.match(match_id);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

}  // namespace

std::optional<QString> proof_canonical(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const std::optional<int> format = small_int(o.value(QLatin1String("format")), 1, 1 << 20);
  const std::optional<int> colours = small_int(o.value(QLatin1String("colours")), 0, 1 << 20);
  const std::optional<int> first = small_int(o.value(QLatin1String("first")), 0, 1 << 20);
  QStringList parts;
  for (const char* key : {"engine", "size", "level", "character"}) {
    const QJsonValue field = o.value(QLatin1String(key));
    if (!field.isString()) return std::nullopt;
    parts << field.toString();
  }
  const QJsonValue fog = o.value(QLatin1String("fog"));
  const QJsonValue symmetry = o.value(QLatin1String("symmetry"));
  if (!format || !colours || !first || !fog.isBool() || !symmetry.isBool() ||
      !o.value(QLatin1String("decisions")).isString()) {
    return std::nullopt;
  }
  return QStringList{QString::number(*format),
                     parts[0],
                     parts[1],
                     parts[2],
                     parts[3],
                     QString::number(*colours),
                     fog.toBool() ? "1" : "0",
                     symmetry.toBool() ? "1" : "0",
                     QString::number(*first),
                     QString()}
      .join(' ');
}

ProofJudgement judge_proof(const QJsonValue& value, const QString& result, std::int64_t seed,
                           const QString& size, const QString& level, const QString& match_id) {
  if (!value.isObject()) return refused("Доказательство партии повреждено");
  const QJsonObject o = value.toObject();
  const QJsonValue decisions = o.value(QLatin1String("decisions"));
  // The decisions' text is read once, and only in UTF-8: the replay reads it as it goes.
  const QByteArray text = decisions.isString() ? decisions.toString().toUtf8() : QByteArray();
  if (static_cast<std::size_t>(text.size()) > kProofCap) {
    return judgement(ProofJudgement::Kind::too_large);
  }
  const std::optional<int> format = small_int(o.value(QLatin1String("format")), 1, 1 << 20);
  const QJsonValue engine = o.value(QLatin1String("engine"));
  const QJsonValue psize = o.value(QLatin1String("size"));
  const QJsonValue plevel = o.value(QLatin1String("level"));
  const QJsonValue character = o.value(QLatin1String("character"));
  const QJsonValue fog = o.value(QLatin1String("fog"));
  const QJsonValue symmetry = o.value(QLatin1String("symmetry"));
  const std::optional<int> colours = small_int(o.value(QLatin1String("colours")), 0, 1 << 20);
  const std::optional<int> first = small_int(o.value(QLatin1String("first")), 0, 1 << 20);
  if (!format || !engine.isString() || !psize.isString() || !plevel.isString() ||
      !character.isString() || !fog.isBool() || !symmetry.isBool() || !colours || !first ||
      !decisions.isString()) {
    return refused("Доказательство партии повреждено");
  }
  if (!proof_rules(*format)) return refused("Неизвестный формат доказательства");
  const std::optional<int> round = round_of(match_id);
  if (!round) return refused("Номер хода в match_id не читается");
  if (psize.toString() != size || plevel.toString() != level) {
    return refused("Доказательство не совпадает с отчётом");
  }
  Proof proof;
  proof.format = *format;
  proof.engine = engine.toString().toStdString();
  const std::optional<Size> size_value = Vocabulary::parse<Size>(psize.toString().toStdString());
  const std::optional<Level> level_value =
      Vocabulary::parse<Level>(plevel.toString().toStdString());
  const std::optional<Character> character_value =
      Vocabulary::parse<Character>(character.toString().toStdString());
  if (size_value) proof.setup.size = *size_value;
  if (level_value) proof.setup.level = *level_value;
  if (character_value) proof.setup.difficulty = *character_value;
  proof.setup.player_count = *colours;
  proof.setup.humans = 1;
  proof.setup.fog = fog.toBool();
  proof.setup.symmetry = symmetry.toBool();
  proof.setup.first_turn = *first;
  ProofJudgement kept = judgement(ProofJudgement::Kind::unverified);
  kept.colours = *colours;
  kept.symmetry = symmetry.toBool();
  // Another engine's proof cannot be played here; it is kept as the report's own word.
  if (proof.engine != ENGINE_SIGNATURE) {
    kept.error = QString::fromUtf8("Доказательство другой версии игры здесь не проверяется");
    return kept;
  }
  if (!size_value || !level_value || !character_value || !proof_setup_valid(proof.setup))
    return refused("Неверные настройки партии в доказательстве");
  const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
  if (!decisions_readable(view)) return refused("Ходы в доказательстве не читаются");
  ProofIdentity identity(proof.setup, seed);
  const ProofCheck check = check_proof(proof, view, seed, result == u"win", *round, &identity);
  kept.steps = check.steps;
  switch (check.verdict) {
    case ProofCheck::Verdict::verified:
      kept.kind = ProofJudgement::Kind::verified;
      kept.identity = identity.digest();
      return kept;
    case ProofCheck::Verdict::unverified:
      kept.error = QString::fromUtf8("Партия длиннее, чем портал проверяет");
      return kept;
    case ProofCheck::Verdict::refused:
      break;
  }
  ProofJudgement judged = refused("Партия по доказательству кончается иначе");
  judged.steps = check.steps;
  return judged;
}

}  // namespace portal
