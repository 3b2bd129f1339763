#pragma once

#include <QString>
#include <QStringList>

namespace portal {

enum class NameVerdict { ok, malformed, reserved };

// Checks a name as typed (blanks already trimmed by the game): 2 to 20 characters, Latin or
// Cyrillic letters, digits, "_" and "-", starting with a letter and ending with a letter or digit.
// A name whose keys meet a reserved name's keys is reserved.
NameVerdict check_name(const QString& name);

// The keys two names collide on, distinct and the case-folded form first: the name case-folded,
// its skeleton (ICU's table of letters and digits a reader takes for one another, as in "l"
// for "I" and "1", "O" for "0", or Latin for Cyrillic) case-folded, and the skeleton of the
// case-folded name. Two names are one when any key of one is a key of the other: "Ivan",
// "IVAN" and "lvan" are one name, and so are "Bob0" and "BobO".
QStringList name_keys(const QString& name);

// Whether two names collide.
bool same_name(const QString& a, const QString& b);

}  // namespace portal
