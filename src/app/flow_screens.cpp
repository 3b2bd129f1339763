#include "app/flow_screens.h"

QString dialog_act_name(DialogAct act) {
  switch (act) {
    case DialogAct::close:
      return QStringLiteral("close");
    case DialogAct::rules:
      return QStringLiteral("rules");
    case DialogAct::mute:
      return QStringLiteral("mute");
    case DialogAct::start_new:
      return QStringLiteral("start-new");
    case DialogAct::again:
      return QStringLiteral("again");
    case DialogAct::same:
      return QStringLiteral("same");
    case DialogAct::stall_yes:
      return QStringLiteral("stall-yes");
    case DialogAct::stall_no:
      return QStringLiteral("stall-no");
    case DialogAct::surrender:
      return QStringLiteral("surrender");
    case DialogAct::menu:
      return QStringLiteral("menu");
    case DialogAct::watch:
      return QStringLiteral("watch");
    case DialogAct::retry:
      return QStringLiteral("retry");
    case DialogAct::keys:
      return QStringLiteral("keys");
  }
  return QString();
}
