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

void append_utf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// A quoted text: everything up to the closing quote, escapes resolved, strict UTF-8. Anything
// but blanks after the closing quote makes the value unreadable.
std::optional<QString> parse_text(QByteArrayView raw) {
  QByteArray bytes;
  qsizetype i = 1;
  for (;;) {
    if (i >= raw.size()) return std::nullopt;  // no closing quote: a cut line
    const char c = raw[i++];
    if (c == '"') break;
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (i >= raw.size()) return std::nullopt;
    const char e = raw[i++];
    switch (e) {
      case '"':
        bytes += '"';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'u': {
        if (i + 4 > raw.size()) return std::nullopt;
        char32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
          const int d = hex_digit(raw[i + k]);
          if (d < 0) return std::nullopt;
          cp = cp * 16 + char32_t(d);
        }
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;  // half a character
        append_utf8(bytes, cp);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  if (!trimmed(raw.sliced(i)).isEmpty()) return std::nullopt;
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(bytes);
  if (decode.hasError()) return std::nullopt;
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
      if (line.back() != ']') continue;
      const QByteArrayView name = trimmed(line.sliced(1, line.size() - 2));
      current = &doc.sections[std::string(name.data(), size_t(name.size()))];
      ++doc.understood_lines;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || current == nullptr) continue;
    const QByteArrayView key = trimmed(line.first(eq));
    if (key.isEmpty()) continue;
    (*current)[std::string(key.data(), size_t(key.size()))] = parse_value(line.sliced(eq + 1));
    ++doc.understood_lines;
  }
  return doc;
}

QByteArray quote(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          static const char digits[] = "0123456789abcdef";
          out += "\\u00";
          out += digits[u >> 4];
          out += digits[u & 0xF];
        } else {
          out += c;
        }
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
