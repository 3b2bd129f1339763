#pragma once
// The page a replay link opens in any browser: one HTML file with its script, its style and the
// match's frames inside, so it asks nothing of anyone once it has arrived.

#include <string>

namespace portal {

struct WatchInfo {
  std::string name;    // the player's, as stored: escaped here
  std::string result;  // "win", "loss" or "unfinished"
  int round = 0;
  std::string date;  // YYYY-MM-DD
  bool daily = false;
};

// The Content-Security-Policy of the pages below: their own script and style, by hash, and
// nothing else at all.
const std::string& watch_policy();
// `frames`: the JSON of build_frames.
std::string watch_page(const WatchInfo& info, const std::string& frames);
// A page that says why there is nothing to watch.
std::string watch_message_page(const std::string& title, const std::string& detail = "");
// What goes into HTML text and attribute values in place of `text`.
std::string html_escaped(const std::string& text);

}  // namespace portal
