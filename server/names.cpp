/*
 * Decides whether a name is well formed, reserved or the same as another, by reducing names to
 * small sets of keys. check_name tests the shape first, then compares the name's keys with those
 * of each reserved word; same_name makes the same comparison between two names. Case folding and
 * skeletons come from ICU, and a failure there leaves as a std::runtime_error.
 */
#include "names.h"

#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <stdexcept>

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

constexpr std::array<const char16_t*, 6> kReserved{u"admin",  u"moderator", u"system",
                                                   u"portal", u"tarvel",    u"тарвель"};

// Points into the string's own storage, so it holds only while `text` lives unchanged.
const UChar* chars(const QString& text) {
  return reinterpret_cast<const UChar*>(text.utf16());
}

QString case_folded(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  // Folding can lengthen a string, up to three UTF-16 units for one; the spare room is cut off
  // afterwards.
  QString out(text.size() * 3 + 8, Qt::Uninitialized);
  const int32_t size =
      u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    chars(text), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.truncate(size);
  return out;
}

// One checker for the whole process: the skeleton does not change it, and ICU lets any number
// of threads ask it at once.
const USpoofChecker* checker() {
  static const auto made = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&status);
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)>(opened, &uspoof_close);
  }();
  return made.get();
}

QString skeleton(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  // A character's prototype may be several characters long ("m" is "rn").
  QString out(text.size() * 4 + 8, Qt::Uninitialized);
  const int32_t size = uspoof_getSkeleton(
      checker(), 0, chars(text), static_cast<int32_t>(text.size()),
      reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(size);
    // ICU calls return at once when handed a failed status, so it must be cleared before the
    // second try, which has the length the first one reported.
    status = U_ZERO_ERROR;
    uspoof_getSkeleton(checker(), 0, chars(text), static_cast<int32_t>(text.size()),
                       reinterpret_cast<UChar*>(out.data()), size, &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  out.truncate(size);
  return out;
}

bool meet(const QStringList& a, const QStringList& b) {
  for (const QString& key : a) {
    if (b.contains(key)) return true;
  }
  return false;
}

}  // namespace

NameVerdict check_name(const QString& name) {
  // Checked first so that front() and back() below never meet an empty name.
  if (name.size() < 2 || name.size() > 20) return NameVerdict::malformed;
  for (QChar c : name) {
    if (!is_letter(c) && !is_digit(c) && c != u'_' && c != u'-') return NameVerdict::malformed;
  }
  if (!is_letter(name.front())) return NameVerdict::malformed;
  if (!is_letter(name.back()) && !is_digit(name.back())) return NameVerdict::malformed;
  const QStringList keys = name_keys(name);
  for (const char16_t* word : kReserved) {
    if (meet(keys, name_keys(QString::fromUtf16(word)))) return NameVerdict::reserved;
  }
  return NameVerdict::ok;
}

QStringList name_keys(const QString& name) {
  const QString folded = case_folded(name);
  QStringList keys{folded};
  for (const QString& key : {case_folded(skeleton(name)), skeleton(folded)}) {
    if (!keys.contains(key)) keys << key;
  }
  return keys;
}

// Not transitive: "Ivan" meets both "ivan" and "lvan", yet those two share no key, so one key
// cannot stand for a whole group.
bool same_name(const QString& a, const QString& b) {
  return meet(name_keys(a), name_keys(b));
}

}  // namespace portal
