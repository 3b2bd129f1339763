#include "ui/portal_link.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include "clock/scheduler.h"
#include "records/constants.h"
#include "records/file_writer.h"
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

QString moved_line(const portal::RatingChange& change) {
  return QStringLiteral("Рейтинг %1 → %2").arg(change.before).arg(change.after);
}

// The result dialog's line for the portal's answer: why the rating stayed when the portal says
// why, else the rating's move (also for a reason this build does not know).
QString rating_line(const portal::RatingChange& change) {
  using Reason = portal::Counting::Reason;
  if (!change.counting.rated) {
    switch (change.counting.reason) {
      case Reason::practice:
        return QStringLiteral("Повтор карты — рейтинг не меняется.");
      case Reason::copy:
        return QStringLiteral("Эта партия уже засчитана — рейтинг не меняется.");
      case Reason::unverified:
        return QStringLiteral("Партия не подтверждена — рейтинг не меняется.");
      case Reason::voided:
        // The portal's keepers set this player's matches aside.
        return QStringLiteral("Ваши партии сейчас не засчитываются — рейтинг не меняется.");
      case Reason::none:
        break;
    }
  }
  return moved_line(change);
}

const QString NO_ANSWER_LATER =
    QStringLiteral("Нет связи с порталом — результат будет отправлен позже.");
const QString BUSY_LATER = QStringLiteral("Портал занят — результат будет отправлен позже.");
const QString SENT_LATER = QStringLiteral("Результат будет отправлен позже.");

}  // namespace

PortalLink::PortalLink(clk::Scheduler& scheduler, records::Profile& player, Gate& gate, Hooks hooks,
                       QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      player_(player),
      gate_(gate),
      hooks_(std::move(hooks)),
      client_(scheduler, this) {
  connect(&client_, &portal::Client::finished, this, &PortalLink::_on_portal);
  connect(&gate_, &Gate::claim_requested, this, &PortalLink::_claim_name);
}

PortalLink::~PortalLink() {
  write_outbox();
}

void PortalLink::fill_gate() {
  gate_.set_fields(player_.name,
                   player_.portal.isEmpty() ? QString(records::DEFAULT_PORTAL) : player_.portal);
  gate_.clear_error();
  gate_.set_claim_enabled(true);
}

QString PortalLink::_portal_base() const {
  const QString address = gate_.isHidden() ? player_.portal : records::trim_blanks(gate_.url());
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
  gate_.clear_error();
  gate_.set_claim_enabled(false);
  _portal_call("claim", "POST", base, "/api/players",
               portal::claim_body(records::trim_blanks(gate_.name()), records::GAME_VERSION), {});
}

void PortalLink::report_rating(bool won) {
  if (player_.token.isEmpty() || !hooks_.match_report) return;
  const std::optional<portal::MatchReport> report = hooks_.match_report(won);
  if (!report) return;
  const QString base = _portal_base();
  records::Unsent sent{base, player_.token, scheduler_.unix_time(), portal::report_body(*report)};
  if (portal_job_ == QLatin1String("resend")) {
    // The new match's answer belongs on its dialog; the resend cut off here stays queued (a
    // second delivery is a retry the portal recognises), and the round begins again after it.
    client_.cancel();
    portal_job_.clear();
    round_.reset();
  }
  if (client_.busy()) {
    // The earlier match's report is still on its way and keeps its answer; this one waits.
    if (flight_) flight_->dialog = false;
    if (portal::usable_base(base)) _keep_for_later(std::move(sent), true, SENT_LATER);
    return;
  }
  flight_ = Flight{sent, true};
  _portal_call("match", "POST", base, "/api/matches", sent.body, sent.token);
}

void PortalLink::_portal_call(const QString& job, const QByteArray& method, const QString& base,
                              const QString& path, const QByteArray& payload,
                              const QString& token) {
  portal_job_ = job;
  if (!client_.start({method, base, path, payload, token})) {
    // Busy with an earlier request, or an address no request can go to.
    _portal_failed("Нет связи с порталом");
  }
}

void PortalLink::_portal_failed(const QString& message) {
  const QString job = portal_job_;
  portal_job_.clear();
  if (job == QLatin1String("claim")) {
    gate_.set_claim_enabled(true);
    _show_error(message);
  } else if (job == QLatin1String("match")) {
    // An address no request can go to: no later round could deliver it either.
    flight_.reset();
  } else if (job == QLatin1String("resend")) {
    round_.reset();
    write_outbox();
  }
}

void PortalLink::_on_portal(const portal::Completion& c) {
  const QString job = portal_job_;
  portal_job_.clear();
  if (job == QLatin1String("claim")) {
    gate_.set_claim_enabled(true);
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
    _resend_unsent();
  } else if (job == QLatin1String("match")) {
    _on_report(c);
  } else if (job == QLatin1String("resend")) {
    _on_resend(c);
  }
  // With no job (after a refusal) the reply is ignored.
}

void PortalLink::_on_report(const portal::Completion& c) {
  std::optional<Flight> flight = std::move(flight_);
  flight_.reset();
  const std::optional<portal::RatingChange> change =
      c.completed ? portal::parse_report(c.status, c.body) : std::nullopt;
  const bool on_dialog = flight && flight->dialog && hooks_.modal_shown();
  if (change) {
    player_.rating = change->after;
    hooks_.save_store();
    if (on_dialog) {
      const QString line = rating_line(*change);
      hooks_.add_modal_line(line, line != moved_line(*change));
    }
    hooks_.sync_menu();
  }
  const int status = c.completed ? c.status : 0;
  if (records::resend_verdict(status) == records::Resend::delivered) {
    // The portal answers: whatever waited for it goes now.
    _resend_unsent();
    return;
  }
  if (flight) {
    _keep_for_later(std::move(flight->report), false, {});
    if (on_dialog) hooks_.add_modal_line(status == 0 ? NO_ANSWER_LATER : BUSY_LATER, true);
  }
}

void PortalLink::keep_outbox(const QString& path) {
  outbox_path_ = path;
  outbox_ = records::load_outbox(path);
  outbox_dirty_ = false;
  _resend_unsent();
}

void PortalLink::_resend_unsent() {
  if (!portal_job_.isEmpty() || client_.busy() || player_.token.isEmpty()) return;
  if (records::drop_stale(outbox_, scheduler_.unix_time())) outbox_dirty_ = true;
  round_.emplace(portal::strip_slashes(player_.portal), player_.token);
  _resend_next();
}

void PortalLink::_resend_next() {
  const records::Unsent* next = round_ ? round_->next(outbox_) : nullptr;
  if (!next) {
    round_.reset();
    write_outbox();
    return;
  }
  _portal_call("resend", "POST", next->portal, "/api/matches", next->body, next->token);
}

void PortalLink::_on_resend(const portal::Completion& c) {
  if (!round_) return;
  const int status = c.completed ? c.status : 0;
  // Its own dialog is long gone; the rating still follows, for the menu's record line.
  if (const auto change = c.completed ? portal::parse_report(c.status, c.body) : std::nullopt) {
    player_.rating = change->after;
    hooks_.save_store();
    hooks_.sync_menu();
  }
  if (round_->answered(outbox_, status)) outbox_dirty_ = true;
  _resend_next();
}

void PortalLink::_keep_for_later(records::Unsent report, bool dialog, const QString& line) {
  if (!records::keep_unsent(outbox_, std::move(report), scheduler_.unix_time())) return;
  outbox_dirty_ = true;
  // Mid-round the queue is written when the round ends.
  if (!round_) write_outbox();
  if (dialog) _note_later(line);
}

void PortalLink::_note_later(const QString& line) {
  // Called while a match ends, before its result dialog opens: the line waits for it.
  QMetaObject::invokeMethod(
      this,
      [this, line] {
        if (hooks_.modal_shown()) hooks_.add_modal_line(line, true);
      },
      Qt::QueuedConnection);
}

void PortalLink::write_outbox() {
  if (!outbox_dirty_ || outbox_path_.isEmpty()) return;
  if (writer_) {
    // The writer's failure reaches the player like any other save's; the queue in memory stays
    // whole, and the next change writes all of it again.
    if (outbox_.empty()) {
      writer_->remove(outbox_path_);
    } else {
      writer_->write(outbox_path_, records::format_outbox(outbox_), true);
    }
    outbox_dirty_ = false;
    return;
  }
  // A failed write keeps the queue in memory for the next change to write.
  if (records::save_outbox(outbox_path_, outbox_)) outbox_dirty_ = false;
}

void PortalLink::_show_error(const QString& text) {
  gate_.show_error(text.size() > ERROR_SHOWN_MAX ? text.left(ERROR_SHOWN_MAX) + "…" : text);
}

}  // namespace ui
