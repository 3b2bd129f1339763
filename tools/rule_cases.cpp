/*
 * Holds the checks of the game's rules: small hand-made positions, generated maps and a few whole
 * matches, each set against results written out here. A case is a plain function that builds its
 * own state, runs the engine on it and returns an empty string when all held, or the text of the
 * first expectation that did not. The cases share no state, so they can run in any order or alone.
 * Where chance matters, a scripted generator fixes the draws and counts them. The caller gets the
 * cases by name through the table at the end.
 */
#include "rule_cases.h"

#include <cmath>
#include <memory>

#include "rules/ai.h"
#include "rules/match.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"

namespace {

// Collects the first failed expectation of a case.
struct Check {
  // Empty means that all has held so far, and the cases return it as their verdict. An expectation
  // given an empty text would therefore fail unseen.
  std::string fail;
  // A failure does not stop the case: the statements after it still run, so whatever they
  // dereference needs a guard of its own.
  void operator()(bool ok, const std::string& what) {
    if (!ok && fail.empty()) fail = what;
  }
};

// A generator that returns the given draws in order (then 0.99) and counts how many it gave.
struct Scripted {
  // Both values are shared with the closure that gen() hands out. The closure may thus outlive
  // this object, as with script({r.draw}).gen(), and a test can still read the count once the
  // generator has gone into a MatchState.
  std::shared_ptr<std::vector<double>> draws = std::make_shared<std::vector<double>>();
  std::shared_ptr<int> taken = std::make_shared<int>(0);
  Generator gen() const {
    return Generator::from_function([d = draws, t = taken] {
      // The count rises past the end of the list too, so with an empty list the first draw gives
      // 0.99 and leaves taken at 1. That lets a case prove that nothing was drawn.
      const int i = (*t)++;
      return i < static_cast<int>(d->size()) ? (*d)[i] : 0.99;
    });
  }
};

Scripted script(std::vector<double> draws) {
  Scripted s;
  *s.draws = std::move(draws);
  return s;
}

// In the cell lists the last two numbers are owner and dice, and a cell's place in the list is the
// id by which the cases name it. With no generator given the state has none, and a strike must
// then be handed one.
MatchState row(std::vector<Cell> cells, Generator rand = {}) {
  PartsSetup p;
  p.cells = std::move(cells);
  p.rand = std::move(rand);
  return Sim::from_parts(p);
}

// Cells are compared in list order, so the same cells in another order count as a different map.
// Seed and players are not compared.
bool same_map(const MatchState& a, const MatchState& b) {
  if (a.cells.size() != b.cells.size()) return false;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const Cell &x = a.cells[i], &y = b.cells[i];
    if (x.q != y.q || x.r != y.r || x.owner != y.owner || x.dice != y.dice) return false;
  }
  return true;
}

MatchState made(Size size, int players, std::int64_t seed, bool symmetry = false) {
  MatchSetup s;
  s.size = size;
  s.player_count = players;
  s.seed = seed;
  s.symmetry = symmetry;
  return Sim::create(s);
}

std::string generator_draws() {
  Check ok;
  Generator g = mulberry32(1);
  const double want[] = {0.62707394, 0.00273572, 0.52744704};
  // The wanted values are written to eight decimals, so half a unit of the last one, 5e-9, is the
  // widest error rounding can explain.
  for (double w : want) ok(std::fabs(g() - w) < 5e-9, "mulberry32(1) draws");
  Generator a = mulberry32(-1), b = mulberry32(4294967295ll);
  ok(a() == b(), "seed -1 and 2^32-1 differ");
  // A copy continues from the same place on a sequence of its own: a draw from it leaves the
  // original where it was, and both draw the fourth value next.
  Generator c = g;
  c();
  Generator fresh = mulberry32(1);
  // g has given three draws by now, so the fresh generator must skip three before its next one can
  // be the fourth.
  for (int i = 0; i < 3; ++i) fresh();
  const double fourth = fresh();
  ok(g() == fourth, "a draw from a copy moved the original on");
  return ok.fail;
}

std::string seeds_cut_to_32_bits() {
  Check ok;
  ok(same_map(made(Size::M, 3, -1), made(Size::M, 3, 4294967295ll)), "seed -1 map");
  // 4294967301 less 2^32 (4294967296) is 5, so both seeds have the same low 32 bits.
  ok(same_map(made(Size::M, 3, 4294967301ll), made(Size::M, 3, 5)), "seed 2^32+5 map");
  ok(made(Size::S, 2, -1).seed == 4294967295ll, "seed stored as 32-bit value");
  return ok.fail;
}

// The order of the slots is part of the rule, not just the set of cells. Odd rows sit half a cell
// to the right, so a slot that changes row has a q one higher there: slot 1 of (0,0) is (0,-1),
// while slot 1 of (0,1) is (1,0).
std::string neighbour_slots() {
  Check ok;
  const auto n0 = Hex::neighbors(0, 0);
  const Hex::Address want0[] = {{1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  const auto n1 = Hex::neighbors(0, 1);
  const Hex::Address want1[] = {{1, 1}, {1, 0}, {0, 0}, {-1, 1}, {0, 2}, {1, 2}};
  for (int i = 0; i < 6; ++i) {
    ok(n0[i] == want0[i], "neighbours of (0,0)");
    ok(n1[i] == want1[i], "neighbours of (0,1)");
  }
  // In C++ -1 % 2 is -1, so a parity test that looks for a remainder of 1 would take this row for
  // even and give (3,-2).
  ok(Hex::neighbors(3, -1)[1] == Hex::Address{4, -2}, "row -1 is odd");
  return ok.fail;
}

std::string nearest_limit() {
  Check ok;
  const std::vector<Cell> cells{{0, 0, 0, 0, 1}};
  ok(Hex::nearest(cells, 0, 0) == 0, "centre finds its cell");
  const double edge = std::sqrt(1.02);  // edge * edge is exactly 1.02
  ok(Hex::nearest(cells, edge, 0) == -1, "squared distance 1.02 is outside");
  // This is the next double below the edge. Together with the line above it tells a strict limit
  // from one that includes 1.02.
  ok(Hex::nearest(cells, std::nextafter(edge, 0.0), 0) == 0, "just inside the limit");
  ok(Hex::nearest({}, 0, 0) == -1, "empty list");
  return ok.fail;
}

std::string adjacency_order() {
  const MatchState s = row({{0, 0, 0, 0, 1}, {0, 1, 0, 1, 1}, {0, 2, 0, 1, 1}});
  // The middle cell lists 2 before 0 because neighbours come in slot order, where q + 1 is slot 0
  // and q - 1 is slot 3, and not by rising id.
  const std::vector<std::vector<int>> want{{1}, {2, 0}, {1}};
  return s.adj == want ? "" : "adjacency of three cells in a row";
}

std::string strike_outcomes() {
  struct Row {
    int ad, dd;
    double draw;
    StrikeMode mode;
    int target_dice, target_owner;
  };
  using enum StrikeMode;
  // The rows fit one sum: striker's dice less target's, one down for the draw 0.2 and one up for
  // 0.5 or 0.99. 4 on 8 is -4, so the target keeps 5 or 3. 8 on 3 is 5, so 4 or 6 dice move in. 5
  // on 6 with 0.5 comes to 0, a tie that leaves the target one die and its owner.
  const Row rows[] = {
      {4, 8, 0.2, chip, 5, 1},     {4, 8, 0.99, chip, 3, 1},    {8, 3, 0.2, overrun, 4, 0},
      {8, 3, 0.99, overrun, 6, 0}, {8, 8, 0.99, overrun, 1, 0}, {8, 8, 0.2, chip, 1, 1},
      {5, 6, 0.99, tie, 1, 1},     {5, 6, 0.5, tie, 1, 1},
  };
  Check ok;
  for (const Row& r : rows) {
    MatchState s = row({{0, 0, 0, 0, r.ad}, {0, 1, 0, 1, r.dd}});
    const auto res = Sim::attack(s, 0, 1, script({r.draw}).gen());
    const std::string tag = std::to_string(r.ad) + " on " + std::to_string(r.dd);
    ok(res.has_value(), tag + " refused");
    // The checks below read through res, which is undefined when it is empty.
    if (!res) continue;
    ok(res->mode == r.mode, tag + " mode");
    ok(res->win == (r.mode == overrun), tag + " win");
    ok(s.cells[1].dice == r.target_dice && res->remaining == r.target_dice, tag + " dice");
    ok(s.cells[1].owner == r.target_owner, tag + " owner");
    ok(s.cells[0].dice == 1, tag + " striker keeps 1");
  }
  return ok.fail;
}

std::string refused_strikes_draw_nothing() {
  Check ok;
  Scripted sc = script({});
  // The counted generator sits in the state itself, so a draw made before a strike is refused
  // would show in sc.taken.
  MatchState s =
      row({{0, 0, 0, 0, 1}, {0, 1, 0, 1, 3}, {0, 2, 0, 0, 5}, {0, 4, 0, 1, 2}}, sc.gen());
  ok(!Sim::attack(s, 0, 2), "1 die strikes two columns away");
  ok(!Sim::attack(s, 2, 0), "own colour");
  ok(!Sim::attack(s, 1, 0), "not the seat on turn");
  ok(!Sim::attack(s, 2, 3), "not a neighbour");
  ok(!Sim::attack(s, -1, 1) && !Sim::attack(s, 2, 9), "ids off the map");
  ok(*sc.taken == 0 && s.cells[0].dice == 1 && s.cells[2].dice == 5, "a refusal drew or changed");
  MatchState bare = row({{0, 0, 0, 0, 4}, {0, 1, 0, 1, 2}});
  ok(!Sim::attack(bare, 0, 1) && bare.cells[0].dice == 4, "no generator anywhere");
  return ok.fail;
}

std::string dice_placing() {
  Check ok;
  MatchState s = row({{0, 0, 0, 0, 8}, {0, 1, 0, 1, 2}, {0, 2, 0, 0, 1}});
  // The result is the number of dice placed, not asked for: from 8 only one of the four fits. The
  // next lines build on the 9 this leaves.
  ok(Sim::place_points(s, 0, 4) == 1 && s.cells[0].dice == 9, "fills to 9 only");
  ok(!Sim::place_point(s, 0), "no room above 9");
  ok(!Sim::place_point(s, 1), "foreign cell");
  ok(Sim::take_point(s, 0) && s.cells[0].dice == 8, "take from 9");
  // Taking stops at one die, so a cell is never emptied.
  ok(!Sim::take_point(s, 2), "take from 1");
  ok(Sim::place_points(s, 2, 0) == 0 && Sim::place_points(s, 2, -3) == 0, "count of 0 or less");
  return ok.fail;
}

std::string budgets() {
  Check ok;
  MatchState s = row({{0, 0, 0, 0, 1}, {0, 1, 0, 1, 1}, {0, 2, 0, 2, 1}});
  // Each seat holds one cell, so in round 1 the seat's number comes on top of it: 1 + 0, 1 + 1, 1
  // + 2. In round 2 that extra is gone.
  ok(Sim::spend_budget(s, 0) == 1 && Sim::spend_budget(s, 1) == 2 && Sim::spend_budget(s, 2) == 3,
     "round 1 budgets 1, 2, 3");
  s.round = 2;
  ok(Sim::spend_budget(s, 2) == 1, "round 2 budget");
  std::vector<Cell> forty;
  for (int i = 0; i < 40; ++i) forty.push_back({0, i, 0, i == 0 ? 1 : 0, 1});
  PartsSetup p;
  p.cells = forty;
  p.level = Level::medium;
  MatchState m = Sim::from_parts(p);
  // Seat 1 has one cell and would get 2 by the round 1 sum above, so 4 means a medium share of 2,
  // and the 5 below a hard share of 3. Seat 0 gets its 39 cells and no share.
  ok(Sim::spend_budget(m, 1) == 4 && Sim::spend_budget(m, 0) == 39, "medium share");
  m.level = Level::hard;
  ok(Sim::spend_budget(m, 1) == 5, "hard share rounds 2.8 up");
  m.round = 2;
  ok(Sim::spend_budget(m, 1) == 1, "no share after round 1");
  return ok.fail;
}

// The turn passes from seat 2 over seat 0, which owns nothing, to seat 1. The round must still go
// up, although the seat at which it wraps is skipped.
std::string advance_skips_empty_seats() {
  PartsSetup p;
  p.cells = {{0, 0, 0, 1, 1}, {0, 1, 0, 2, 1}};
  p.player_count = 3;
  p.first_turn = 2;
  MatchState s = Sim::from_parts(p);
  const int next = Sim::advance(s);
  return next == 1 && s.turn == 1 && s.round == 2 ? "" : "advance past an empty seat 0";
}

std::string fog_visibility() {
  PartsSetup p;
  p.cells = {{0, 0, 0, 0, 1}, {0, 1, 0, 1, 1}, {0, 2, 0, 1, 1}};
  p.fog = true;
  const MatchState s = Sim::from_parts(p);
  Check ok;
  ok(Sim::known(s, 0, 0) && Sim::known(s, 1, 0), "own cell and its neighbour");
  ok(!Sim::known(s, 2, 0), "two steps away");
  // A viewer of -1 sees the whole map even with fog on.
  ok(Sim::known(s, 2, -1), "no viewer");
  return ok.fail;
}

std::string stall_pairs() {
  Check ok;
  PartsSetup p;
  p.cells = {{0, 0, 0, 0, 1}, {0, 1, 0, 1, 1}, {0, 2, 0, 0, 1}, {0, 3, 0, 1, 1}};
  MatchState s = Sim::from_parts(p);
  // A flip is a cell and a seat: here cells 1 and 0 change hands in turn, twice over.
  const std::vector<Flip> trade{{1, 0}, {0, 1}, {1, 0}, {0, 1}};
  const auto pair = Sim::repeated_trade(trade, s.adj);
  ok(pair && pair->a == 1 && pair->b == 0, "alternating trade");
  ok(!Sim::attacks_elsewhere(s, 1, 0), "nothing else to strike");
  // Every cell had one die until now. Eight on cell 2 open a strike on cell 3, which is outside
  // the traded pair.
  s.cells[2].dice = 8;
  ok(Sim::attacks_elsewhere(s, 1, 0), "cell 2 can strike cell 3");
  // In order: both flips go to one seat, one cell flips back and forth, the last flip breaks the
  // pattern, there are only three flips, and cells 0 and 2 are not neighbours.
  const std::vector<std::vector<Flip>> none{
      {{1, 0}, {0, 0}, {1, 0}, {0, 0}}, {{1, 0}, {1, 1}, {1, 0}, {1, 1}},
      {{1, 0}, {1, 1}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 0}},
      {{0, 0}, {2, 1}, {0, 0}, {2, 1}},
  };
  for (const auto& flips : none) ok(!Sim::repeated_trade(flips, s.adj), "not a trade");
  const std::vector<Flip> older{{3, 1}, {2, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}};
  ok(Sim::repeated_trade(older, s.adj).has_value(), "older flips do not count");
  return ok.fail;
}

std::string chances() {
  Check ok;
  // By the sums in strike_outcomes, 8 on 6 ends at 1 or 3 and so always wins, while 8 on 8 wins on
  // the upper half of the draws only.
  ok(Ai::chance(8, 6) == 1 && Ai::chance(8, 8) == 0.5, "chance 1 and 0.5");
  // 5 on 6 reaches 0 at best, and a tie is not a win.
  ok(Ai::chance(4, 8) == 0 && Ai::chance(5, 6) == 0, "chance 0");
  return ok.fail;
}

std::string characters() {
  Check ok;
  struct Row {
    Character character;
    AiAction::Type type;
    int from, to;
  };
  // One position parts the three characters. The 3 on 6 cannot win, only chip, and firm takes it;
  // the 6 on 6 is an even chance, and rash takes it; master ends the turn. The -1 values in
  // master's row are not compared.
  const Row rows[] = {{Character::firm, AiAction::Type::attack, 0, 1},
                      {Character::master, AiAction::Type::end, -1, -1},
                      {Character::rash, AiAction::Type::attack, 2, 1}};
  for (const Row& r : rows) {
    PartsSetup p;
    p.cells = {{0, 0, 0, 0, 3}, {0, 1, 0, 1, 6}, {0, 2, 0, 0, 6}};
    p.humans = 0;
    p.difficulty = r.character;
    const AiAction a = Ai::choose(Sim::from_parts(p));
    ok(a.type == r.type && (a.type == AiAction::Type::end || (a.from == r.from && a.to == r.to)),
       std::string(Vocabulary::key(r.character)));
  }
  PartsSetup idle;
  idle.cells = {{0, 0, 0, 0, 1}, {0, 1, 0, 1, 9}};
  idle.humans = 0;
  ok(Ai::choose(Sim::from_parts(idle)).type == AiAction::Type::end, "no strike gives end");
  return ok.fail;
}

std::string greedy_spoils() {
  Check ok;
  // Placing changes the state, so each call gets a new one. Cell 1 borders the enemy and cell 0
  // lies behind it.
  auto fresh = [] { return row({{0, 0, 0, 0, 8}, {0, 1, 0, 0, 3}, {0, 2, 0, 1, 1}}); };
  MatchState s = fresh();
  ok(Ai::place_spoils(s, 3) == std::vector<int>{1, 1, 1}, "three on the border cell");
  MatchState t = fresh();
  // Cell 1 takes six to go from 3 to 9 and cell 0 one to go from 8 to 9. The eighth point has no
  // room and is left out of the list.
  ok(Ai::place_spoils(t, 8) == std::vector<int>{1, 1, 1, 1, 1, 1, 0}, "border first, then inner");
  return ok.fail;
}

std::string scatter_draws() {
  Check ok;
  Scripted full = script({});
  MatchState s = row({{0, 0, 0, 0, 9}, {0, 1, 0, 1, 1}});
  // The enemy's cell still has room but must not count. A needless draw would shift every later
  // draw from the same generator.
  ok(Ai::scatter(s, 4, full.gen()).empty() && *full.taken == 0, "full cells draw nothing");
  Scripted five = script({0.1, 0.6, 0.3, 0.9, 0.5});
  MatchState t = row({{0, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 2, 0, 1, 1}});
  ok(Ai::scatter(t, 5, five.gen()).size() == 5 && *five.taken == 5, "one draw per die");
  MatchState bare = row({{0, 0, 0, 0, 1}});
  ok(Ai::scatter(bare, 3).empty() && bare.cells[0].dice == 1, "no generator places nothing");
  return ok.fail;
}

std::string symmetric_maps() {
  Check ok;
  for (const Size size : {Size::S, Size::M, Size::L}) {
    const MatchState s = made(size, 2, 40, true);
    const Census c = Sim::census(s);
    const std::string name(Vocabulary::key(size));
    ok(s.symmetry, name + " symmetry kept");
    ok(c.counts[0] == c.counts[1] && c.dice[0] == c.dice[1], name + " halves equal");
    const int axis = Sim::size_of(size)->cols / 2;
    for (const Cell& cell : s.cells) {
      // An odd row stands half a cell to the right, so the mirror of q + 0.5 about the axis is 2 *
      // axis - q - 1 in whole columns. With an axis of 4, column 1 goes to 7 in an even row and to
      // 6 in an odd one.
      const int mq = 2 * axis - cell.q - Hex::parity(cell.r);
      const Cell* m = nullptr;
      for (const Cell& o : s.cells)
        if (o.q == mq && o.r == cell.r) m = &o;
      // A cell on the axis would be its own mirror and belong to neither half, so the map must
      // have none there.
      ok(m && m->id != cell.id, name + " mirror exists");
      if (m) ok(m->owner != cell.owner && m->dice == cell.dice, name + " mirror");
      ok((cell.q + 0.5 * Hex::parity(cell.r) < axis) == (cell.owner == 0),
         name + " seat 0 left of the axis");
    }
  }
  return ok.fail;
}

std::string grown_maps() {
  Check ok;
  for (const Word<Size>& size : Vocabulary::SIZES) {
    for (int n = 2; n <= 5; ++n) {
      const MatchState s = made(size.value, n, 1000 + n);
      const Census c = Sim::census(s);
      const std::string tag = std::string(size.key) + "/" + std::to_string(n);
      ok(static_cast<int>(c.alive.size()) == n, tag + " every colour owns a cell");
      for (int k = 0; k < n; ++k) ok(c.dice[k] == 2 * c.counts[k], tag + " dice twice the cells");
      for (const Cell& cell : s.cells)
        ok(cell.owner >= 0 && cell.owner < n && cell.dice >= 1 && cell.dice <= Sim::MAX_DICE,
           tag + " cell in range");
    }
  }
  return ok.fail;
}

std::string create_clamps() {
  Check ok;
  MatchSetup one;
  one.player_count = 1;
  one.humans = 0;
  // Unknown words are replaced by the Vocabulary helpers before create sees them. The casts to 9
  // further down go round those helpers, so there create itself must fall back.
  one.size = Vocabulary::size_or_middle("Q");
  one.level = Vocabulary::level_or_easy("impossible");
  one.difficulty = Vocabulary::character_or_firm("calm");
  const MatchState a = Sim::create(one);
  ok(a.players.size() == 2 && a.players[0].human && !a.players[1].human, "1 player gives 2");
  ok(a.size == Size::M && a.level == Level::easy, "size and level fall back");
  ok(a.players[1].difficulty == Character::firm && !a.players[0].difficulty,
     "difficulty only on computer seats");
  MatchSetup beyond;
  beyond.size = static_cast<Size>(9);
  beyond.level = static_cast<Level>(9);
  const MatchState b = Sim::create(beyond);
  ok(b.size == Size::M && b.level == Level::easy, "values beyond the lists fall back");
  MatchSetup seven;
  seven.player_count = 7;
  seven.symmetry = true;
  ok(Sim::create(seven).players.size() == 5 && !Sim::create(seven).symmetry, "7 players give 5");
  return ok.fail;
}

// Whole matches through the engine's one turn loop: with computers only, as the simulator plays
// them, and with a human seat, as the game does.
std::string whole_matches() {
  Check ok;
  for (std::int64_t seed = 1; seed <= 4; ++seed) {
    MatchSetup setup;
    setup.size = Size::S;
    setup.player_count = 3;
    setup.seed = seed;
    MatchState s = Sim::create(setup);
    // create keeps seat 0 human even when asked for no humans, as create_clamps shows, so the
    // seats are turned over to the computer afterwards. The human seat comes without a difficulty
    // and needs one set.
    for (Player& p : s.players) {
      p.human = false;
      p.difficulty = Character::rash;
    }
    MatchRules rules;
    rules.needs_human = false;
    rules.watch_turn_starts = false;
    // Accepting a stall and capping the rounds give a match without a winner an end, on which the
    // check for Phase::over relies.
    rules.accept_stall = true;
    rules.max_rounds = 300;
    rules.full_board = false;
    Match m(std::move(s), {}, rules);
    m.begin();
    m.run_computer();
    ok(m.phase() == Phase::over && m.result().has_value(), "a computer match ends");
    // The census counts the final board afresh, so a capture the tally missed would show here.
    ok(m.tally().counts() == Sim::census(m.state()).counts, "the tally follows the board");
    for (const Cell& c : m.state().cells)
      ok(c.dice >= 1 && c.dice <= Sim::MAX_DICE, "dice stay within one and nine");
  }
  MatchSetup duel;
  duel.size = Size::S;
  duel.seed = 11;
  Match game(duel);
  game.begin();
  ok(game.phase() == Phase::play && game.human_on_turn(), "the human opens the game");
  ok(game.journal().size() == 1 && game.journal()[0].kind == JournalEvent::Kind::map,
     "the journal opens with the map");
  game.request_end();
  ok(game.phase() == Phase::spend && game.points() == Sim::spend_budget(game.state()),
     "spending gets the budget");
  // The first request ended the strikes and opened spending; this one ends spending with the
  // points still unplaced and passes the turn. The steps from here on depend on that order.
  game.request_end();
  ok(game.phase() == Phase::ai, "the computer's turn follows");
  game.run_computer();
  // The computer may already have won in its turn, so both phases are accepted.
  ok(game.phase() == Phase::play || game.phase() == Phase::over, "back to the human");
  game.surrender();
  ok(game.phase() == Phase::over && game.result() && game.result()->winner == -1,
     "a surrender is a loss");
  return ok.fail;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A new case runs only once it is listed here.
const std::vector<RuleCase>& rule_cases() {
  static const std::vector<RuleCase> cases{
      {"generator draws", generator_draws},
      {"seeds cut to 32 bits", seeds_cut_to_32_bits},
      {"neighbour slots", neighbour_slots},
      {"nearest cell limit", nearest_limit},
      {"adjacency order", adjacency_order},
      {"strike outcomes", strike_outcomes},
      {"refused strikes draw nothing", refused_strikes_draw_nothing},
      {"placing and taking dice", dice_placing},
      {"spend budgets", budgets},
      {"advance skips empty seats", advance_skips_empty_seats},
      {"fog visibility", fog_visibility},
      {"stall pairs", stall_pairs},
      {"strike chances", chances},
      {"characters choose", characters},
      {"greedy spoils", greedy_spoils},
      {"scatter draws", scatter_draws},
      {"symmetric maps", symmetric_maps},
      {"grown maps", grown_maps},
      {"create clamps", create_clamps},
      {"whole matches", whole_matches},
  };
  return cases;
}
