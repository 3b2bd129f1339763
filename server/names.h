#pragma once

#include <QString>

namespace portal {

enum class NameVerdict { ok, malformed, reserved };

// Checks a name as typed (blanks already trimmed by the game): 2 to 20 characters, Latin or
// Cyrillic letters, digits, "_" and "-", starting with a letter and ending with a letter or digit.
NameVerdict check_name(const QString& name);

// The key two names collide on: lower case, with the Cyrillic letters that look like Latin ones
// folded onto them, so "Ivan", "IVAN" and a Cyrillic-lettered "Іvаn" are one name.
QString name_key(const QString& name);

}  // namespace portal
