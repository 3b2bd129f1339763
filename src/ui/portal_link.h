#pragma once
// The controller's share of the portal: the name claim from the gate, the match reports at the
// end of a match and the resending of those the portal never answered, over one client that
// carries one request at a time. The token stays in the profile, the queue's file and the
// requests' Authorization header; nothing here shows it.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "portal/client.h"
#include "portal/wire.h"
#include "records/outbox.h"
#include "records/store.h"

namespace clk {
class Scheduler;
}

namespace records {
class FileWriter;
}

namespace ui {

class Gate;

class PortalLink : public QObject {
  Q_OBJECT
 public:
  // What the link needs of the controller.
  struct Hooks {
    std::function<void()> save_store;
    std::function<void()> show_menu;
    std::function<void()> sync_menu;
    // The dialog sheet: whether one shows, and a line added below its buttons (wrapping or not).
    std::function<bool()> modal_shown;
    std::function<void(const QString&, bool wrap)> add_modal_line;
    // The finished match, as the report describes it; empty when there is no match.
    std::function<std::optional<portal::MatchReport>(bool won)> match_report;
  };

  PortalLink(clk::Scheduler& scheduler, records::Profile& player, Gate& gate, Hooks hooks,
             QObject* parent = nullptr);
  // What a round took from the queue is written before the game goes.
  ~PortalLink() override;

  // The gate's fields from the profile, the error line emptied, "Записать имя" enabled.
  void fill_gate();
  void report_rating(bool won);

  // Reads the reports still waiting from the queue's file at `path`, which every change of the
  // queue rewrites from now on, and sends them when the profile has a token.
  void keep_outbox(const QString& path);
  // From now on the queue's file goes through the game's writer thread, in order with the other
  // files; null writes it at once (a writer about to go).
  void write_through(records::FileWriter* writer) { writer_ = writer; }
  // Writes the queue if it changed since it was last written.
  void write_outbox();
  const records::Outbox& outbox() const { return outbox_; }

  // "" when no request is in flight, else "claim", "match" or "resend".
  const QString& portal_job() const { return portal_job_; }
  portal::Client& client() { return client_; }

 private:
  // A match report on its way, kept as it was sent, in case it must wait in the queue.
  struct Flight {
    records::Unsent report;
    // Its result dialog may still show the answer; false once a later match has ended.
    bool dialog = true;
  };

  // The base address: the gate's field while the gate shows, else the profile's; without any
  // trailing "/".
  QString _portal_base() const;
  void _portal_call(const QString& job, const QByteArray& method, const QString& base,
                    const QString& path, const QByteArray& payload, const QString& token);
  void _portal_failed(const QString& message);
  void _on_portal(const portal::Completion& completion);
  // Sends the waiting reports of the profile's portal and token, oldest first, one at a time,
  // unless a request is in flight; a report made meanwhile goes first.
  void _resend_unsent();
  void _claim_name();
  void _show_error(const QString& text);
  void _on_report(const portal::Completion& completion);
  void _on_resend(const portal::Completion& completion);
  void _resend_next();
  // Queues a report the portal did not take, and tells its result dialog so.
  void _keep_for_later(records::Unsent report, bool dialog, const QString& line);
  // Adds a line to the dialog showing, once the dialog being opened now is there.
  void _note_later(const QString& line);

  clk::Scheduler& scheduler_;
  records::Profile& player_;
  Gate& gate_;
  Hooks hooks_;
  portal::Client client_;
  std::optional<Flight> flight_;
  records::Outbox outbox_;
  QString outbox_path_;
  records::FileWriter* writer_ = nullptr;
  QString portal_job_;
  std::optional<records::ResendRound> round_;
  // The queue in memory differs from its file (a write failed, or a round is under way).
  bool outbox_dirty_ = false;
};

}  // namespace ui
