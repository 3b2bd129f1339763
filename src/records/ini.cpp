#include "records/ini.h"

#include <QStringDecoder>
#include <limits>

namespace records::ini {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

QByteArrayView trimmed(QByteArrayView s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && is_blank(s[begin])) ++begin;
  while (end > begin && is_blank(s[end - 1])) --end;
  return s.sliced(begin, end - begin);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8 of one run of raw bytes, a byte-order mark included: inside a value it is a
// character like any other.
bool append_decoded(QString& text, QByteArray& run) {
  if (run.isEmpty()) return true;
  QStringDecoder decode(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  text += decode(run);
  run.clear();
  return !decode.hasError();
}

// A quoted text: everything up to the closing quote, escapes resolved, strict UTF-8. Anything
// but blanks after the closing quote makes the value unreadable.
//
// A \u escape is one UTF-16 unit taken as it is, so a lone surrogate or a leading U+FEFF that
// the writer escaped comes back exactly. A raw mark right after the opening quote is dropped, as
// builds before the writer escaped it always read it.
std::optional<QString> parse_text(QByteArrayView raw) {
  QString text;
  QByteArray run;
  qsizetype i = 1;
  if (raw.sliced(i).startsWith("\xEF\xBB\xBF")) i += 3;
  for (;;) {
    if (i >= raw.size()) return std::nullopt;  // no closing quote: a cut line
    const char c = raw[i++];
    if (c == '"') break;
    if (c != '\\') {
      run += c;
      continue;
    }
    if (i >= raw.size()) return std::nullopt;
    const char e = raw[i++];
    switch (e) {
      case '"':
        run += '"';
        break;
      case '\\':
        run += '\\';
        break;
      case 'n':
        run += '\n';
        break;
      case 'r':
        run += '\r';
        break;
      case 't':
        run += '\t';
        break;
      case 'u': {
        if (i + 4 > raw.size()) return std::nullopt;
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          const int d = hex_digit(raw[i + k]);
          if (d < 0) return std::nullopt;
          unit = char16_t(unit * 16 + d);
        }
        i += 4;
        if (!append_decoded(text, run)) return std::nullopt;
        text += QChar(unit);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  if (!trimmed(raw.sliced(i)).isEmpty()) return std::nullopt;
  if (!append_decoded(text, run)) return std::nullopt;
  return text;
}

std::optional<int> parse_number(QByteArrayView raw) {
  qsizetype i = 0;
  bool negative = false;
  if (raw[0] == '-' || raw[0] == '+') {
    negative = raw[0] == '-';
    i = 1;
  }
  if (i >= raw.size()) return std::nullopt;
  // Built as a negative number so that the smallest int fits too.
  long long value = 0;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    if (value < std::numeric_limits<int>::min()) return std::nullopt;
  }
  if (!negative) {
    if (-value > std::numeric_limits<int>::max()) return std::nullopt;
    return int(-value);
  }
  return int(value);
}

}  // namespace

Value parse_value(QByteArrayView raw) {
  raw = trimmed(raw);
  if (raw.isEmpty()) return Bad{};
  if (raw[0] == '"') {
    if (auto text = parse_text(raw)) return *text;
    return Bad{};
  }
  if (raw == "true") return true;
  if (raw == "false") return false;
  if (auto number = parse_number(raw)) return *number;
  return Bad{};
}

Document parse(QByteArrayView text) {
  Document doc;
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  // Keys before the first header, or under a header that could not be read, belong nowhere.
  Section* current = nullptr;
  std::string current_name;
  while (!text.isEmpty()) {
    const qsizetype newline = text.indexOf('\n');
    const QByteArrayView line = trimmed(newline < 0 ? text : text.first(newline));
    text = newline < 0 ? QByteArrayView() : text.sliced(newline + 1);

    if (line.isEmpty() || line[0] == ';' || line[0] == '#') {
      ++doc.understood_lines;
      continue;
    }
    if (line[0] == '[') {
      current = nullptr;
      if (line.back() != ']') {
        ++doc.skipped_lines;
        continue;
      }
      const QByteArrayView name = trimmed(line.sliced(1, line.size() - 2));
      current_name = std::string(name.data(), size_t(name.size()));
      current = &doc.sections[current_name];
      ++doc.understood_lines;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    const QByteArrayView key = eq > 0 ? trimmed(line.first(eq)) : QByteArrayView();
    if (current == nullptr || key.isEmpty()) {
      ++doc.skipped_lines;
      continue;
    }
    const QByteArrayView raw = trimmed(line.sliced(eq + 1));
    std::string name(key.data(), size_t(key.size()));
    (*current)[name] = parse_value(raw);
    doc.assignments.push_back({current_name, std::move(name), raw.toByteArray()});
    ++doc.understood_lines;
  }
  return doc;
}

namespace {
void append_unit_escape(QByteArray& out, char16_t unit) {
  static const char digits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}
}  // namespace

QByteArray quote(const QString& text) {
  QByteArray out;
  out.reserve(text.size() + 2);
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    switch (unit) {
      case u'"':
        out += "\\\"";
        continue;
      case u'\\':
        out += "\\\\";
        continue;
      case u'\n':
        out += "\\n";
        continue;
      case u'\r':
        out += "\\r";
        continue;
      case u'\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (unit < 0x20 || unit == 0x7F) {
      append_unit_escape(out, unit);
    } else if (unit < 0x80) {
      out += char(unit);
    } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
               QChar::isLowSurrogate(text[i + 1].unicode())) {
      out += text.sliced(i, 2).toUtf8();
      ++i;
    } else if (QChar::isSurrogate(unit) || unit == 0xFEFF) {
      // UTF-8 cannot hold half a pair, and a reader drops a leading mark: both go as escapes.
      append_unit_escape(out, unit);
    } else {
      out += QString(QChar(unit)).toUtf8();
    }
  }
  out += '"';
  return out;
}

QByteArray format(int number) {
  return QByteArray::number(number);
}
QByteArray format(bool flag) {
  return flag ? "true" : "false";
}

}  // namespace records::ini
