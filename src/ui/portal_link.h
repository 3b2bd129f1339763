#pragma once
// The controller's share of the portal: the name claim from the gate and the match reports at
// the end of a match, over one client that carries one request at a time. The token stays in
// the profile and in the requests' Authorization header; nothing here shows it.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "portal/client.h"
#include "portal/wire.h"
#include "records/store.h"

namespace clk {
class Scheduler;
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
    // The dialog sheet: whether one shows, and a line added below its buttons.
    std::function<bool()> modal_shown;
    std::function<void(const QString&)> add_modal_line;
    // The finished match, as the report describes it; empty when there is no match.
    std::function<std::optional<portal::MatchReport>(bool won)> match_report;
  };

  PortalLink(clk::Scheduler& scheduler, records::Profile& player, Gate& gate, Hooks hooks,
             QObject* parent = nullptr);

  // The gate's fields from the profile, the error line emptied, "Записать имя" enabled.
  void _fill_gate();
  // The base address: the gate's field while the gate shows, else the profile's; without any
  // trailing "/".
  QString _portal_base() const;
  void _claim_name();
  void _report_rating(bool won);
  void _portal_call(const QString& job, const QByteArray& method, const QString& base,
                    const QString& path, const QByteArray& payload, const QString& token);
  void _portal_failed(const QString& message);
  void _on_portal(const portal::Completion& completion);

  // "" when no request is in flight, else "claim" or "match".
  QString portal_job;
  portal::Client& client() { return client_; }

 private:
  void _show_error(const QString& text);

  records::Profile& player_;
  Gate& gate_;
  Hooks hooks_;
  portal::Client client_;
};

}  // namespace ui
