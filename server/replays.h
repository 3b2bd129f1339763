#pragma once
// Matches watched again by link: every match stored with its decisions gets a replay id, and the
// portal plays it once with the game's engine into frames a browser can step through. The
// frames are kept on disk, so a link that goes round costs one replay, not one per viewer.

#include <QJsonArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "http.h"
#include "replay_pool.h"
#include "rules/replay.h"
#include "store.h"

namespace portal {

class Daily;

// A fresh replay id: 22 letters of base64url from the secure source (132 bits).
std::string new_replay_id();
bool replay_id_valid(const std::string& id);

// A match played into frames: the map once, then every moment (one computer step, or one
// decision that took effect) as the cells it changed, what happened in numbers and whose turn
// it is. The layout is written out in the README.
struct Frames {
  std::string json;
  int steps = 0;    // engine steps the replay took, what it is charged
  int moments = 0;  // entries of "steps", the first one the map as it began
  MatchState final_state{};
  std::optional<MatchResult> result{};
  Rng end_rng{};  // the generator where the replay stopped
};

// Plays `decisions` into a new match of `setup` under `rules`; no computer step is taken past
// `last_round`.
Frames build_frames(const MatchSetup& setup, const MatchRules& rules,
                    const std::vector<RecordedAction>& decisions, int last_round);

// Frames and draws kept as files in a folder of their own, at most `limit` bytes in all: the
// least recently read go first.
class FramesCache {
 public:
  FramesCache(std::filesystem::path dir, std::uint64_t limit);
  std::optional<std::string> get(const std::string& name);
  void put(const std::string& name, const std::string& text);
  void drop(const std::string& name);

 private:
  void trim();  // under mutex_
  std::filesystem::path dir_;
  std::uint64_t limit_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> sizes_;
  std::uint64_t total_ = 0;
  bool ready_ = false;
};

struct ReplaySettings {
  std::string cache_dir;  // empty: no frames kept (every reading replays)
  std::uint64_t cache_bytes = 512ull << 20;
  bool no_limits = false;
  ReplayHooks hooks;
};

class Replays {
 public:
  Replays(Store& store, Clock& clock, ReplayPool& pool, ReplayBudget& budget, Daily& daily,
          ReplaySettings settings);

  void install(http::Server& server,
               const std::function<http::Handler(void (Replays::*)(const http::Request&,
                                                                   http::Response&))>& guard);

  void show(const http::Request& req, http::Response& res);
  void frames(const http::Request& req, http::Response& res);
  void hide(const http::Request& req, http::Response& res);
  void page(const http::Request& req, http::Response& res);

  // What one watched match is, as it is stored.
  struct Found {
    bool attempt = false;  // a day's attempt; else a reported match with its proof
    std::string id;
    std::int64_t player = 0;
    QString name;
    QString result;  // "win", "loss"; for an attempt left open, "unfinished"
    int round = 0;
    std::int64_t at = 0;  // the second it was stored or ended
    // A match: its seed and proof as stored.
    std::int64_t seed = 0;
    QString proof;
    // An attempt: its own id, its day and its decisions.
    std::string attempt_id;
    std::int64_t day = 0;
    std::string decisions;
  };

 private:
  // The replay of `id`, not hidden; a day's attempt only once its board is final.
  std::optional<Found> find(const std::string& id, bool any_day = false);
  // The frames (and for an attempt its draws) of `found`, from the folder or played now; false
  // with the reply made when they cannot be had.
  bool frames_of(const Found& found, std::string& frames, std::string* draws, http::Response& res);
  std::string id_of(const http::Request& req, const char* prefix, const char* suffix = "") const;
  void logged(int steps);

  Store& store_;
  Clock& clock_;
  ReplayPool& pool_;
  ReplayBudget& budget_;
  Daily& daily_;
  ReplaySettings settings_;
  std::unique_ptr<FramesCache> cache_;
  // One replay of an id at a time: the others wait for it and read what it kept.
  std::mutex building_mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> building_;
  std::mutex log_mutex_;
};

}  // namespace portal
