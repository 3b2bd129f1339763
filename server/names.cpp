#include "names.h"

#include <array>

namespace portal {

namespace {

bool is_latin(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// The basic Cyrillic block: Russian plus the letters of the neighbouring alphabets.
bool is_cyrillic(QChar c) {
  return c.unicode() >= 0x0400 && c.unicode() <= 0x045F;
}
bool is_letter(QChar c) {
  return is_latin(c) || is_cyrillic(c);
}
bool is_digit(QChar c) {
  return c >= u'0' && c <= u'9';
}

struct Fold {
  char16_t from;
  char16_t to;
};

// Lower-case Cyrillic letters that a reader cannot tell from a Latin letter in common fonts.
constexpr std::array<Fold, 17> kLookAlikes{{{u'а', u'a'},
                                            {u'в', u'b'},
                                            {u'е', u'e'},
                                            {u'ё', u'e'},
                                            {u'к', u'k'},
                                            {u'м', u'm'},
                                            {u'н', u'h'},
                                            {u'о', u'o'},
                                            {u'р', u'p'},
                                            {u'с', u'c'},
                                            {u'т', u't'},
                                            {u'у', u'y'},
                                            {u'х', u'x'},
                                            {u'і', u'i'},
                                            {u'ј', u'j'},
                                            {u'ѕ', u's'},
                                            {u'һ', u'h'}}};

constexpr std::array<const char16_t*, 6> kReserved{u"admin",  u"moderator", u"system",
                                                   u"portal", u"tarvel",    u"тарвель"};

}  // namespace

NameVerdict check_name(const QString& name) {
  if (name.size() < 2 || name.size() > 20) return NameVerdict::malformed;
  for (QChar c : name) {
    if (!is_letter(c) && !is_digit(c) && c != u'_' && c != u'-') return NameVerdict::malformed;
  }
  if (!is_letter(name.front())) return NameVerdict::malformed;
  if (!is_letter(name.back()) && !is_digit(name.back())) return NameVerdict::malformed;
  const QString key = name_key(name);
  for (const char16_t* word : kReserved) {
    if (key == name_key(QString::fromUtf16(word))) return NameVerdict::reserved;
  }
  return NameVerdict::ok;
}

QString name_key(const QString& name) {
  QString key = name.toLower();
  for (QChar& c : key) {
    for (const Fold& fold : kLookAlikes) {
      if (c == QChar(fold.from)) {
        c = QChar(fold.to);
        break;
      }
    }
  }
  return key;
}

}  // namespace portal
