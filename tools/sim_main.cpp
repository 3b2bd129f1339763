// tarvel-sim: plays and dumps matches without a window. One JSON object on standard output; a
// bad argument prints one line naming it on standard error and exits 2.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "match_runner.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"

namespace {

const char* const USAGE =
    "usage: tarvel-sim COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  map    --size S|M|L|XL|XXL --players 2..5 --seed N [--symmetry]\n"
    "         the new match's map: cells [q,r,owner,dice], adjacency, the next draw\n"
    "  play   --size ... --players ... --seed N [--symmetry] [--character rash|firm|master]\n"
    "         [--level easy|medium|hard] [--max-rounds N]\n"
    "         a whole match with every seat played by the opponent policy\n"
    "  bench  [--size M] [--players 4] [--character rash] [--matches 2000]\n"
    "         [--level easy] [--max-rounds 500] [--symmetry]\n"
    "         matches on the seeds 1, 2, ...; speed and a signature of their outcomes\n"
    "\n"
    "Defaults: --size M, --players 2 (bench: 4), --seed 1, --character firm (bench: rash),\n"
    "--level easy, --max-rounds 500, --matches 2000. A seed may be any integer; its low 32 bits\n"
    "are used. Output is one JSON object on standard output.\n";

struct Options {
  std::string command;
  MatchSetup setup;
  Character character = Character::firm;
  int max_rounds = 500;
  long matches = 2000;
};

struct ArgError {
  std::string message;
};

// An argument quoted back in an error, kept to one printable line.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 60))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (text.size() > 60) out += "...";
  return out;
}

// Any integer, however long, reduced to its low 32 bits as the game reads a seed.
std::optional<std::int64_t> parse_seed(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::uint32_t low = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    low = low * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) low = 0u - low;
  return static_cast<std::int64_t>(low);
}

std::optional<long> parse_count(const std::string& text, long lo, long hi) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

bool one_of(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (v == a) return true;
  return false;
}

Options parse(int argc, char** argv) {
  Options o;
  if (argc < 2) throw ArgError{"missing command (map, play or bench; --help for usage)"};
  o.command = argv[1];
  if (!one_of(o.command, {"map", "play", "bench"}))
    throw ArgError{"unknown command '" + shown(o.command) + "' (map, play or bench)"};
  if (o.command == "bench") {
    o.setup.player_count = 4;
    o.character = Character::rash;
  }
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    std::optional<std::string> inline_value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const bool play = o.command == "play";
    const bool bench = o.command == "bench";
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argc) throw ArgError{shown(name) + " needs a value"};
      return argv[++i];
    };
    if (name == "--symmetry") {
      if (inline_value) throw ArgError{"--symmetry takes no value"};
      o.setup.symmetry = true;
    } else if (name == "--size") {
      const std::string v = value();
      const std::optional<Size> size = Vocabulary::parse<Size>(v);
      if (!size) throw ArgError{"--size must be S, M, L, XL or XXL, not '" + shown(v) + "'"};
      o.setup.size = *size;
    } else if (name == "--players") {
      const std::string v = value();
      const auto n = parse_count(v, 2, 5);
      if (!n) throw ArgError{"--players must be an integer from 2 to 5, not '" + shown(v) + "'"};
      o.setup.player_count = static_cast<int>(*n);
    } else if (name == "--seed" && !bench) {
      const std::string v = value();
      const auto seed = parse_seed(v);
      if (!seed) throw ArgError{"--seed must be an integer, not '" + shown(v) + "'"};
      o.setup.seed = *seed;
    } else if (name == "--character" && (play || bench)) {
      const std::string v = value();
      const std::optional<Character> character = Vocabulary::parse<Character>(v);
      if (!character)
        throw ArgError{"--character must be rash, firm or master, not '" + shown(v) + "'"};
      o.character = *character;
    } else if (name == "--level" && (play || bench)) {
      const std::string v = value();
      const std::optional<Level> level = Vocabulary::parse<Level>(v);
      if (!level) throw ArgError{"--level must be easy, medium or hard, not '" + shown(v) + "'"};
      o.setup.level = *level;
    } else if (name == "--max-rounds" && (play || bench)) {
      const std::string v = value();
      const auto n = parse_count(v, 0, 1000000000);
      if (!n) throw ArgError{"--max-rounds must be a non-negative integer, not '" + shown(v) + "'"};
      o.max_rounds = static_cast<int>(*n);
    } else if (name == "--matches" && bench) {
      const std::string v = value();
      const auto n = parse_count(v, 1, 100000000);
      if (!n) throw ArgError{"--matches must be a positive integer, not '" + shown(v) + "'"};
      o.matches = *n;
    } else {
      throw ArgError{"unknown option '" + shown(name) + "' for " + o.command};
    }
  }
  return o;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void print_map(const Options& o) {
  MatchState state = Sim::create(o.setup);
  std::string out = "{\"size\":" + json_string(Vocabulary::key(state.size)) +
                    ",\"seed\":" + std::to_string(state.seed) +
                    ",\"players\":" + std::to_string(state.players.size()) +
                    ",\"symmetry\":" + (state.symmetry ? "true" : "false") + ",\"cells\":[";
  for (std::size_t i = 0; i < state.cells.size(); ++i) {
    const Cell& c = state.cells[i];
    if (i) out += ',';
    out += '[' + std::to_string(c.q) + ',' + std::to_string(c.r) + ',' + std::to_string(c.owner) +
           ',' + std::to_string(c.dice) + ']';
  }
  out += "],\"adj\":[";
  for (std::size_t i = 0; i < state.adj.size(); ++i) {
    if (i) out += ',';
    out += '[';
    for (std::size_t j = 0; j < state.adj[i].size(); ++j) {
      if (j) out += ',';
      out += std::to_string(state.adj[i][j]);
    }
    out += ']';
  }
  char draw[40];
  std::snprintf(draw, sizeof draw, "%.17g", state.rand());
  out += "],\"next_draw\":";
  out += draw;
  out += '}';
  std::puts(out.c_str());
}

SimMatch match_of(const Options& o) {
  SimMatch m;
  m.setup = o.setup;
  m.character = o.character;
  m.max_rounds = o.max_rounds;
  return m;
}

void print_play(const Options& o) {
  const SimOutcome r = MatchRunner::play(match_of(o));
  std::string out = "{\"winner\":" + std::to_string(r.winner) +
                    ",\"how\":" + json_string(Vocabulary::key(r.how)) +
                    ",\"round\":" + std::to_string(r.round) +
                    ",\"strikes\":" + std::to_string(r.strikes) + ",\"counts\":[";
  for (std::size_t i = 0; i < r.counts.size(); ++i)
    out += (i ? "," : "") + std::to_string(r.counts[i]);
  out += "],\"cells\":[";
  for (std::size_t i = 0; i < r.cells.size(); ++i) {
    if (i) out += ',';
    out += '[' + std::to_string(r.cells[i].owner) + ',' + std::to_string(r.cells[i].dice) + ']';
  }
  out += "]}";
  std::puts(out.c_str());
}

void print_bench(const Options& o) {
  SimMatch m = match_of(o);
  std::uint64_t signature = MatchRunner::HASH_START;
  const auto start = std::chrono::steady_clock::now();
  for (long seed = 1; seed <= o.matches; ++seed) {
    m.setup.seed = seed;
    signature = MatchRunner::fold(signature, MatchRunner::play(m));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "{\"matches\":%ld,\"seconds\":%.6f,\"matches_per_second\":%.1f,\"signature\":\"%016" PRIx64
      "\"}\n",
      o.matches, seconds, seconds > 0 ? o.matches / seconds : 0.0, signature);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
  }
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const ArgError& e) {
    std::fprintf(stderr, "tarvel-sim: %s\n", e.message.c_str());
    return 2;
  }
  if (o.command == "map") print_map(o);
  if (o.command == "play") print_play(o);
  if (o.command == "bench") print_bench(o);
  return 0;
}
