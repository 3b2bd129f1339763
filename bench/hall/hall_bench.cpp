// How long the hall of fame takes with the largest replies the portal client accepts (1 MiB):
// reading a leaderboard or a history of that size, and showing it (the list, the summary, the
// curve drawn once at a phone's and a tablet's width). One line per case:
//   case=<name> items=<n> read_ms=<median> show_ms=<median> paint_ms=<median>
// and for the leaderboard, whose reader reads only the rows the hall lists, the players in the
// reply beside the rows read, and the JSON parse alone (parse_ms) beside the whole read:
//   case=board_real_rows players=<n> items=<n> listed=<n> parse_ms=<median> read_ms=<median> ...
// The window's event loop does all of this at once, so these are the pauses a player could see.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "clock/manual_scheduler.h"
#include "portal/wire.h"
#include "ui/chart.h"
#include "ui/hall.h"

namespace {

double median_ms(int repeats, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// A JSON object {"<key>":[item,item,...]} as close to `cap` bytes as the item allows.
QByteArray filled(const char* key, const QByteArray& item, qsizetype cap) {
  QByteArray out = QByteArray("{\"") + key + "\":[";
  while (out.size() + item.size() + 2 < cap) {
    out += item;
    out += ',';
  }
  out.chop(1);
  out += "]}";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const qsizetype cap = portal::MAX_REPLY_BYTES;
  clk::ManualScheduler clock;
  ui::Hall hall(clock);
  hall.resize(412, 915);

  struct Case {
    const char* name;
    QByteArray body;
  };
  const Case histories[] = {
      {"history_empty_objects", filled("matches", "{}", cap)},
      {"history_real_rows",
       filled(
           "matches",
           R"({"at":1798616862,"level":"hard","rated":true,"rating":1508,"rating_before":1000,"result":"win","seed":"77","size":"M"})",
           cap)},
  };
  for (const Case& c : histories) {
    std::optional<portal::History> h;
    const double read = median_ms(5, [&] { h = portal::parse_history(200, c.body); });
    ui::Chart chart;
    const double show = median_ms(5, [&] {
      const std::vector<ui::HallRow> rows = ui::Hall::rows_of(h->matches);
      std::vector<PlayerResult> results;
      results.reserve(rows.size());
      for (const ui::HallRow& row : rows) results.push_back(row.result);
      chart.plot(results);
      (void)ui::Hall::summary_text(rows, "Все игроки");
    });
    for (const int width : {412, 1107}) {
      chart.resize(width - 32, 220);
      QPixmap target(chart.size());
      const double paint = median_ms(5, [&] { chart.render(&target); });
      std::printf("case=%s width=%d items=%zu read_ms=%.1f show_ms=%.1f paint_ms=%.1f\n", c.name,
                  width, h->matches.size(), read, show, paint);
    }
  }

  const QByteArray board = filled(
      "players",
      R"({"losses_easy":1,"losses_hard":0,"losses_medium":0,"name":"Лена","rating":1008,"wins_easy":0,"wins_hard":1,"wins_medium":0})",
      cap);
  // The JSON alone, which any reader of the reply pays, beside the reader the hall uses.
  std::size_t players = 0;
  const double parse = median_ms(5, [&] {
    players =
        std::size_t(portal::parse_object(board)->value(QLatin1String("players")).toArray().size());
  });
  std::optional<std::vector<portal::BoardRow>> rows;
  const double read =
      median_ms(5, [&] { rows = portal::parse_board(200, board, ui::Hall::BOARD_LINES_MAX); });
  hall.open({}, "http://127.0.0.2:1", {});  // shown; its own request fails at once
  const double show = median_ms(5, [&] {
    hall.show_board(*rows);
    QPixmap shot = hall.grab();  // lays out and paints the rebuilt list
  });
  std::printf(
      "case=board_real_rows players=%zu items=%zu listed=%lld parse_ms=%.1f read_ms=%.1f "
      "show_and_paint_ms=%.1f\n",
      players, rows->size(), static_cast<long long>(hall.list_lines().size()), parse, read, show);
  return 0;
}
