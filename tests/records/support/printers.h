/*
 * Lets GoogleTest print record values field by field when an assertion fails. It looks PrintTo up
 * through the argument's type, so these overloads must stay in the namespace of the types they
 * print. The overload for a whole store calls the others for its parts.
 */
#pragma once
// Readable failure messages for the records.
#include <ostream>

#include "records/history.h"
#include "records/store.h"
#include "rules/vocabulary.h"

namespace records {

// QString is outside this namespace, so argument-dependent lookup would not find this operator;
// the functions below see it because they share its namespace. The quotes keep an empty string
// visible.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const Config& c, std::ostream* os) {
  *os << "{size " << c.size << " humans " << c.humans << " bots " << c.bots << " difficulty "
      << c.difficulty << " level " << c.level << " fog " << c.fog << " symmetry " << c.symmetry
      << " pass " << c.pass << " mute " << c.mute << " size_touched " << c.size_touched
      << " fast_bots " << c.fast_bots << " owner_marks " << c.owner_marks << "}";
}

inline void PrintTo(const Stats& s, std::ostream* os) {
  *os << "{" << s.wins << "/" << s.losses << " easy " << s.easy_wins << "/" << s.easy_losses
      << " medium " << s.medium_wins << "/" << s.medium_losses << " hard " << s.hard_wins << "/"
      << s.hard_losses << "}";
}

inline void PrintTo(const Profile& p, std::ostream* os) {
  *os << "{name " << p.name << " token " << p.token << " rating " << p.rating << " portal "
      << p.portal << "}";
}

inline void PrintTo(const WindowPlace& w, std::ostream* os) {
  *os << "{" << w.x << "," << w.y << " " << w.width << "x" << w.height
      << (w.maximized ? " maximized}" : "}");
}

inline void PrintTo(const Store& s, std::ostream* os) {
  *os << "config ";
  PrintTo(s.config, os);
  *os << " stats ";
  PrintTo(s.stats, os);
  *os << " player ";
  PrintTo(s.player, os);
  *os << " window ";
  // The window is optional and may be read only when set.
  if (s.window)
    PrintTo(*s.window, os);
  else
    *os << "none";
}

inline void PrintTo(const HallRecord& r, std::ostream* os) {
  *os << "{at " << r.at << " " << Vocabulary::key(r.result) << " " << Vocabulary::key(r.level)
      << "}";
}

}  // namespace records
