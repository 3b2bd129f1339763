#pragma once
// The small typed INI dialect of the settings file. Values are text in double quotes (with
// backslash escapes), whole numbers in decimal digits, or the words true and false. Reading is
// forgiving: a line it cannot make sense of is skipped, a value it cannot read is marked bad, so
// the caller can keep its default for exactly that key.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace records::ini {

struct Bad {
  bool operator==(const Bad&) const = default;
};
using Value = std::variant<Bad, QString, int, bool>;

using Section = std::map<std::string, Value>;

// One `key = value` line as it stood: its section, its key and the text after the equals sign
// (blanks around it removed), whether or not that text is a value this dialect can read.
struct Assignment {
  std::string section;
  std::string key;
  QByteArray raw;

  bool operator==(const Assignment&) const = default;
};

struct Document {
  std::map<std::string, Section> sections;
  // Every assignment under a readable header, in the order of the file.
  std::vector<Assignment> assignments;
  // Lines that were a section header, an assignment, blank or a comment; the rest was noise.
  int understood_lines = 0;
  // The noise: lines that were none of those, and assignments that belong to no section.
  int skipped_lines = 0;
};

// Splits the text into sections of key = value; a key given twice keeps its last value.
Document parse(QByteArrayView text);

// Reads one value as it stands after the equals sign (blanks around it already removed).
Value parse_value(QByteArrayView raw);

// The text of a value, which parse_value reads back to the same value.
QByteArray quote(const QString& text);
QByteArray format(int number);
QByteArray format(bool flag);

}  // namespace records::ini
