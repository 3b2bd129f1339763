#pragma once
// Which reports move a rating and the boards' counts, and the recount of a whole database under
// that rule. The live path and the recount decide with the same function, so a database
// recounted from its matches is the database those reports would have made.
#include <QString>
#include <optional>

#include "glicko.h"

class QSqlDatabase;

namespace portal {

enum class RatingPolicy {
  verified_only,  // only a report whose proof was played again and held counts
  every_report,   // --rate-unverified: also reports without a proof, or with one not checked
};

// The word the database keeps for a policy, and back.
const char* policy_word(RatingPolicy policy);
std::optional<RatingPolicy> policy_from_word(const QString& word);
// How the operator's line names a policy.
const char* policy_option(RatingPolicy policy);

// Whether a stored report moved the rating and the counts, and if not, why.
// `voided`: an operator voided it, or the player's scoring was off when it came.
enum class ReportStanding { counted, practice, copy, unverified, voided };

// `copy`: a report of the same verified match (its proof's identity) is stored already, by
// anyone. `practice`: the player has reported a match on this map before.
ReportStanding judge_standing(RatingPolicy policy, bool verified, bool copy, bool practice);

// The reply's and the history's `reason` for a report that was not counted; empty if it was.
QString reason_word(ReportStanding standing);
// The standing a stored `reason` names; empty for a word that names none.
std::optional<ReportStanding> standing_from_reason(const QString& reason);

// Two reports are on one map when seed and size agree and the number of colours and the
// symmetry agree wherever both are known (a report without a proof states neither).
bool same_map(const std::optional<int>& colours_a, const std::optional<bool>& symmetry_a,
              const std::optional<int>& colours_b, const std::optional<bool>& symmetry_b);

// A player's standing after one counted match against the computer of `level`.
Standing rate_against_computer(const Standing& before, const QString& version, const QString& level,
                               bool win);
// Where a match counts among wins_easy, losses_easy, … losses_hard (0 to 5); its verified win
// counts at 6 + index / 2.
int count_index(const QString& level, bool win);

// The policy the database's counts follow; empty before it kept one.
std::optional<RatingPolicy> recorded_policy(QSqlDatabase& db);

// Every match's `rated`, `reason`, `rating_before` and `rating_after`, every player's rating and
// counts and every per-day row, counted again from the stored matches in the order they were
// taken in, under `policy`, which is then recorded. Runs inside the caller's transaction. Throws
// StoreError.
void recount(QSqlDatabase& db, RatingPolicy policy);

}  // namespace portal
