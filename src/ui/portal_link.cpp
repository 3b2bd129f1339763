#include "ui/portal_link.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "records/constants.h"
#include "records/store.h"
#include "ui/gate.h"

namespace ui {

namespace {

// A portal's error text is shown as it came, but a page of it would only bury the gate.
constexpr qsizetype ERROR_SHOWN_MAX = 300;

bool has_scheme(const QString& address) {
  return address.startsWith(QLatin1String("http://")) ||
         address.startsWith(QLatin1String("https://"));
}

}  // namespace

PortalLink::PortalLink(clk::Scheduler& scheduler, records::Profile& player, Gate& gate, Hooks hooks,
                       QObject* parent)
    : QObject(parent),
      player_(player),
      gate_(gate),
      hooks_(std::move(hooks)),
      client_(scheduler, this) {
  connect(&client_, &portal::Client::finished, this, &PortalLink::_on_portal);
  connect(&gate_, &Gate::claim_requested, this, &PortalLink::_claim_name);
}

void PortalLink::_fill_gate() {
  gate_.gate_name->setText(player_.name);
  gate_.gate_url->setText(player_.portal.isEmpty() ? QString(records::DEFAULT_PORTAL)
                                                   : player_.portal);
  gate_.gate_error->clear();
  gate_.gate_save->setEnabled(true);
}

QString PortalLink::_portal_base() const {
  const QString address =
      gate_.isHidden() ? player_.portal : records::trim_blanks(gate_.gate_url->text());
  return portal::strip_slashes(address);
}

void PortalLink::_claim_name() {
  const QString base = _portal_base();
  if (!has_scheme(base)) {
    _show_error("Адрес должен начинаться с http:// или https://");
    return;
  }
  // Kept whether or not the claim succeeds; it reaches the file with the next save.
  player_.portal = base;
  gate_.gate_error->clear();
  gate_.gate_save->setEnabled(false);
  _portal_call(
      "claim", "POST", base, "/api/players",
      portal::claim_body(records::trim_blanks(gate_.gate_name->text()), records::GAME_VERSION), {});
}

void PortalLink::_report_rating(bool won) {
  if (player_.token.isEmpty() || !hooks_.match_report) return;
  const std::optional<portal::MatchReport> report = hooks_.match_report(won);
  if (!report) return;
  _portal_call("match", "POST", _portal_base(), "/api/matches", portal::report_body(*report),
               player_.token);
}

void PortalLink::_portal_call(const QString& job, const QByteArray& method, const QString& base,
                              const QString& path, const QByteArray& payload,
                              const QString& token) {
  portal_job = job;
  if (!client_.start({method, base, path, payload, token})) {
    // Busy with an earlier request, or an address no request can go to.
    _portal_failed("Нет связи с порталом");
  }
}

void PortalLink::_portal_failed(const QString& message) {
  if (portal_job == QLatin1String("claim")) {
    gate_.gate_save->setEnabled(true);
    _show_error(message);
  }
  portal_job.clear();
}

void PortalLink::_on_portal(const portal::Completion& c) {
  const QString job = portal_job;
  portal_job.clear();
  if (job == QLatin1String("claim")) {
    gate_.gate_save->setEnabled(true);
    const std::optional<portal::Claim> claim =
        c.completed ? portal::parse_claim(c.status, c.body) : std::nullopt;
    if (!claim) {
      // A 201 that lacks a field is no claim either, whatever else it says.
      const QString said = c.completed && c.status != 201 ? portal::error_text(c.body) : QString();
      _show_error(said.isEmpty() ? QStringLiteral("Портал недоступен") : said);
      return;
    }
    player_.name = claim->name;
    player_.token = claim->token;
    player_.rating = claim->rating;
    hooks_.save_store();
    if (gate_.isHidden()) {
      // The player went on without waiting ("Играть без рейтинга") and may be in a match by now:
      // the name is theirs all the same, but nothing is taken from under them.
      hooks_.sync_menu();
    } else {
      hooks_.show_menu();
    }
  } else if (job == QLatin1String("match")) {
    const std::optional<portal::RatingChange> change =
        c.completed ? portal::parse_report(c.status, c.body) : std::nullopt;
    if (!change) return;
    player_.rating = change->after;
    hooks_.save_store();
    if (hooks_.modal_shown()) {
      hooks_.add_modal_line(
          QStringLiteral("Рейтинг %1 → %2").arg(change->before).arg(change->after));
    }
    hooks_.sync_menu();
  }
  // With no job (after a refusal) the reply is ignored.
}

void PortalLink::_show_error(const QString& text) {
  gate_.gate_error->setText(text.size() > ERROR_SHOWN_MAX ? text.left(ERROR_SHOWN_MAX) + "…"
                                                          : text);
}

}  // namespace ui
