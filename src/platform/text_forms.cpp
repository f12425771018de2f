#include "platform/text_forms.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace velkora::platform {

namespace {

// Expects a value that is not finite; the callers test that first. NaN must be asked for before
// the sign, because NaN < 0 is false and would come out as "inf". The sign of a NaN is dropped.
std::string non_finite_text(double v) {
  if (std::isnan(v)) return "nan";
  return v < 0 ? "-inf" : "inf";
}

// std::to_chars with a precision is specified to give printf's result in the C locale: the
// exact binary value rounded to the requested digits, exact ties to even.
std::string to_chars_text(double v, std::chars_format fmt, int precision) {
  // A double has at most 309 integer digits; the fraction needs `precision` more.
  std::vector<char> buf(static_cast<std::size_t>(precision) + 400);
  // Sign, 309 integer digits, point and decimals make at most precision + 311 characters, so the
  // buffer cannot run out and r.ptr is the end of the text. The precision must not be negative,
  // since the buffer size is computed from it.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
  return std::string(buf.data(), r.ptr);
}

// A fixed set instead of std::isspace, which follows the C locale and is undefined for negative
// char values such as UTF-8 bytes.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, empty when there was nothing but white space.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Only `a` is lowered, so `b` must already be in lower case: ("NaN", "nan") matches, ("nan",
// "NaN") does not.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fixed form with the integer part grouped by `thousands` and `point` before the decimals.
std::string grouped_fixed(double v, int decimals, char thousands, char point) {
  // 1234.5 with 2 decimals, '.' and ',' goes "1234.50" -> "1234" -> "1.234" -> "1.234,50". The
  // point is located before grouping, because `thousands` may itself be a '.'.
  std::string fixed = format_fixed(v, decimals);
  const auto dot = fixed.find('.');
  std::string out = group_thousands(fixed.substr(0, dot), thousands);
  // With 0 decimals there is no point; substr above then took the whole text and nothing is left
  // to append.
  if (dot != std::string::npos) {
    out.push_back(point);
    out.append(fixed, dot + 1, std::string::npos);
  }
  return out;
}

}  // namespace

std::string format_fixed(double v, int decimals) {
  if (!std::isfinite(v)) return non_finite_text(v);
  // Has to come before to_chars_text, which sizes its buffer from this number.
  if (decimals < 0) decimals = 0;
  return to_chars_text(v, std::chars_format::fixed, decimals);
}

std::string format_g(double v, int precision) {
  if (!std::isfinite(v)) return non_finite_text(v);
  if (precision < 0) precision = 6;  // printf treats a negative precision as none given
  return to_chars_text(v, std::chars_format::general, precision);
}

std::string format_shortest(double v) {
  if (!std::isfinite(v)) return non_finite_text(v);
  // Shortest digits in scientific form, "d.ddde+XX", then laid out as Python's repr does:
  // plain notation while the decimal point position is within (-4, 16], exponent form outside.
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same double. The
  // longest form has 24 characters (sign, 17 digits, point, "e-308"), well inside the buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool neg = false;
  if (!sci.empty() && sci.front() == '-') {
    neg = true;
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string digits;
  // Keeps the significant digits only: "1.25e+01" leaves "125", and the point is placed again from
  // the exponent.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // std::from_chars takes a leading '-' but refuses '+', so a plus sign has to be stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  const int decpt = exp10 + 1;  // value = 0.DIGITS x 10^decpt
  const int nd = static_cast<int>(digits.size());

  std::string out = neg ? "-" : "";
  // The borders traced: 1e15 has decpt 16 and stays plain, 1e16 has 17 and becomes "1e+16"; 0.0001
  // has -3 and stays plain, 0.00001 has -4 and becomes "1e-05".
  if (decpt > -4 && decpt <= 16) {
    // 0.05 has digits "5" and decpt -1: "0.", one zero, then "5".
    if (decpt <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-decpt), '0');
      out += digits;
    } else if (decpt >= nd) {
      // 1500.0 has digits "15" and decpt 4, so two zeros fill up to the point. The ".0" marks the
      // text as a floating-point number; zero itself, with digits "0" and decpt 1, gives "0.0".
      out += digits;
      out.append(static_cast<std::size_t>(decpt - nd), '0');
      out += ".0";
    } else {
      // 12.5 has digits "125" and decpt 2, so the point falls after "12".
      out += digits.substr(0, static_cast<std::size_t>(decpt));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(decpt));
    }
    return out;
  }
  // Exponent form has one digit before the point, and no point at all when that is the only digit:
  // "1e+16", but "1.5e-07".
  out += digits[0];
  if (nd > 1) {
    out += '.';
    out += digits.substr(1);
  }
  const int e = decpt - 1;
  out += e < 0 ? "e-" : "e+";
  const int ae = e < 0 ? -e : e;
  // The exponent is written with at least two digits, as in "e-05"; three-digit ones need no
  // padding.
  if (ae < 10) out += '0';
  char eb[8];
  auto er = std::to_chars(eb, eb + sizeof eb, ae);
  out.append(eb, er.ptr);
  return out;
}

std::string format_int(std::int64_t v) {
  // The longest value, "-9223372036854775808", has 20 characters, so the conversion cannot fail
  // for lack of room. The same holds for the 20 digits of the largest unsigned value below.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_uint(std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Looks only at the first run of digits after an optional sign. In "-1234567.891" that run has n =
// 7 digits, and separators go in before digits 1 and 4, where 6 and 3 digits remain.
std::string group_thousands(std::string s, char sep) {
  std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  std::size_t end = start;
  while (end < s.size() && is_digit(s[end])) ++end;
  const std::size_t n = end - start;
  // Also covers n == 0, which is how "nan" or "-inf" pass through untouched.
  if (n <= 3) return s;
  std::string out = s.substr(0, start);
  out.reserve(s.size() + n / 3);
  for (std::size_t i = 0; i < n; ++i) {
    // The i > 0 test keeps a separator from standing in front when the digit count is a multiple
    // of three, as in "123456".
    if (i > 0 && (n - i) % 3 == 0) out.push_back(sep);
    out.push_back(s[start + i]);
  }
  // Whatever follows the digits, such as the fraction, is copied as it is.
  out.append(s, end, std::string::npos);
  return out;
}

std::string format_int_grouped(std::int64_t v) { return group_thousands(format_int(v), ','); }

std::string format_int_tr(std::int64_t v) { return group_thousands(format_int(v), '.'); }

std::string format_tr(double v, int decimals) {
  if (!std::isfinite(v)) return non_finite_text(v);
  return grouped_fixed(v, decimals, '.', ',');
}

std::string format_money_tl(double v) { return format_tr(v, 2) + " TL"; }

std::string format_money_lira(double v, bool grouped) {
  if (!std::isfinite(v)) return non_finite_text(v) + " \u20BA";
  return (grouped ? grouped_fixed(v, 2, ',', '.') : format_fixed(v, 2)) + " \u20BA";
}

double round_half_even(double x) {
  if (!std::isfinite(x)) return x;
  double r = std::round(x);  // halves away from zero
  // A tie is settled by halving: 2.5 -> 1.25 -> 1 -> 2, and 3.5 -> 1.75 -> 2 -> 4. Half of a tie
  // is never a tie again, so std::round has only one nearest number to pick.
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

// Works on decimal text rather than by multiplying with a power of ten, since that product would
// be rounded itself and could create or hide a tie. The digits are rounded exactly and fast_float
// then picks the nearest double.
double round_to(double x, int n) {
  if (!std::isfinite(x) || x == 0.0) return x;
  // Beyond these, every double is already a multiple of 10^-n, or rounds to zero.
  if (n > 330) return x;
  if (n < -310) return std::copysign(0.0, x);
  std::string text;
  if (n >= 0) {
    text = format_fixed(x, n);
  } else {
    // Round the exact integer digits (the exact value has at most 1074 fraction digits) at the
    // 10^-n place, halves to even on the exact value.
    std::string exact = format_fixed(x, 1100);
    bool neg = exact[0] == '-';
    std::string_view body(exact);
    if (neg) body.remove_prefix(1);
    auto dot = body.find('.');
    std::string ip(body.substr(0, dot));
    std::string_view frac = body.substr(dot + 1);
    const std::size_t drop = static_cast<std::size_t>(-n);
    // A number with fewer integer digits than are dropped gets zeros in front. 70 at n = -3
    // becomes "070", so its first dropped digit is '0' and it rounds to zero.
    if (ip.size() < drop) ip.insert(0, drop - ip.size(), '0');
    // The first `keep` digits survive. This branch has drop >= 1, so ip[keep] below always exists.
    const std::size_t keep = ip.size() - drop;
    std::string kept = ip.substr(0, keep);
    // Nothing kept means a zero to round up from: 70 at n = -2 has first dropped digit '7' and
    // becomes "1", then "100".
    if (kept.empty()) kept = "0";
    const char first = ip[keep];
    // True only if all digits below the first dropped one are zero, fraction included; only then
    // can a '5' be an exact tie.
    bool rest_zero = frac.find_first_not_of('0') == std::string_view::npos;
    for (std::size_t i = keep + 1; i < ip.size() && rest_zero; ++i) rest_zero = ip[i] == '0';
    // At n = -1, 15 is a tie after the odd "1" and goes to 20, 25 is a tie after the even "2" and
    // stays at 20, and 25.1 is past the tie and goes to 30.
    const bool up = first > '5' || (first == '5' && (!rest_zero || (kept.back() - '0') % 2 == 1));
    if (up) {
      // Adds one with carry: 996 at n = -1 keeps "99", which turns to "00" and needs a new leading
      // '1', giving "100" and finally "1000".
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) kept.insert(0, 1, '1');
      else ++kept[static_cast<std::size_t>(i)];
    }
    text = (neg ? "-" : "") + kept + std::string(drop, '0');
  }
  double out = 0.0;
  auto r = fast_float::from_chars(text.data(), text.data() + text.size(), out);
  // Rounding up can leave the range of double: the largest double at n = -308 becomes 2 followed
  // by 308 zeros. The result is then an infinity with the sign of x.
  if (r.ec == std::errc::result_out_of_range || std::isinf(out)) {
    return std::copysign(std::numeric_limits<double>::infinity(), x);
  }
  // A result of zero keeps the sign of x, as Python does (round(-0.4) is -0.0).
  if (out == 0.0) return std::copysign(0.0, x);
  return out;
}

// Builds `clean`, a copy without underscores and without a plus sign, while checking the shape,
// and converts that copy. The plus has to go because fast_float refuses it.
std::optional<double> parse_double(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  bool neg = false;
  std::string_view body = s;
  // A lone sign leaves `body` empty here; it matches none of the words and is turned away below
  // for having no digits.
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (iequals(body, "nan")) return neg ? -std::numeric_limits<double>::quiet_NaN()
                                       : std::numeric_limits<double>::quiet_NaN();
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // Check the shape by hand, so that only digits[.digits][e[sign]digits] gets through, with
  // single underscores allowed between two digits as Python's float() allows.
  std::string clean;
  clean.reserve(body.size() + 1);
  if (neg) clean.push_back('-');
  std::size_t i = 0;
  // Reads one run of digits from `i` into `clean`, moving `i` along. An underscore is dropped only
  // between two digits: "1_000" gives "1000", while "1__0" or "1_" stops at the underscore and
  // fails the test for leftover text.
  auto digits = [&](bool allow_empty) {
    std::size_t begin = i;
    while (i < body.size()) {
      if (is_digit(body[i])) {
        clean.push_back(body[i++]);
      } else if (body[i] == '_' && i > begin && is_digit(body[i - 1]) && i + 1 < body.size() &&
                 is_digit(body[i + 1])) {
        ++i;
      } else {
        break;
      }
    }
    return allow_empty || i > begin;
  };
  const std::size_t int_begin = i;
  digits(true);
  bool have_int = i > int_begin;
  bool have_frac = false;
  if (i < body.size() && body[i] == '.') {
    clean.push_back('.');
    ++i;
    const std::size_t fb = i;
    digits(true);
    have_frac = i > fb;
  }
  // Digits on one side of the point are enough, so "5." and ".5" pass, while "." and "e5" do not.
  if (!have_int && !have_frac) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    clean.push_back('e');
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) clean.push_back(body[i++]);
    // An exponent needs at least one digit, so "1e" and "1e+" are refused.
    if (!digits(false)) return std::nullopt;
  }
  // Anything left over, as in "12abc", makes the whole text invalid rather than giving the leading
  // number.
  if (i != body.size()) return std::nullopt;
  double out = 0.0;
  auto r = fast_float::from_chars(clean.data(), clean.data() + clean.size(), out);
  if (r.ptr != clean.data() + clean.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // fast_float leaves the value alone on overflow/underflow; float() gives inf or 0.
    auto e = clean.find('e');
    bool big = e == std::string::npos || clean[e + 1] != '-';
    out = big ? std::numeric_limits<double>::infinity() : 0.0;
    if (neg) out = -out;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::int64_t> parse_int(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  bool neg = false;
  // The sign is taken off by hand because from_chars for an unsigned type accepts none.
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // With only digits left, overflow of 64 unsigned bits is the one failure from_chars can still
  // report.
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
  }
  // Read the magnitude unsigned so that the most negative value still fits.
  std::uint64_t mag = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t max_pos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (neg) {
    // The negative side reaches one further than the positive: 9223372036854775808 is allowed only
    // with a minus. It has no positive int64 form to negate, so the next line returns the minimum
    // directly.
    if (mag > max_pos + 1) return std::nullopt;
    if (mag == max_pos + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(mag);
  }
  if (mag > max_pos) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

namespace {

// The text without blanks: ASCII white space, no-break space (U+00A0) and narrow no-break space
// (U+202F), which number texts copied from other programs carry between thousands.
std::string without_blanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_ascii_space(s[i])) continue;
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
      ++i;
      continue;
    }
    if (s.compare(i, 3, "\xE2\x80\xAF") == 0) {
      i += 2;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// Digits with '.' between groups of three ("1.234.567") or without any ('.'-free digits);
// the digits alone, or nullopt when the grouping is broken.
std::optional<std::string> ungrouped_digits(std::string_view s) {
  std::string out;
  std::size_t group = 0;
  bool grouped = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      out.push_back(c);
      ++group;
      continue;
    }
    if (c != '.') return std::nullopt;
    // The first group has one to three digits, every later one exactly three.
    if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return std::nullopt;
    grouped = true;
    group = 0;
  }
  if (grouped && group != 3) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> parse_user_decimal(std::string_view text) {
  std::string s = without_blanks(text);
  std::string sign;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = "-";
    s.erase(0, 1);
  }
  std::string whole, fraction;
  const std::size_t comma = s.find(',');
  if (comma != std::string::npos) {
    if (s.find(',', comma + 1) != std::string::npos) return std::nullopt;
    fraction = s.substr(comma + 1);
    auto digits = ungrouped_digits(std::string_view(s).substr(0, comma));
    if (!digits) return std::nullopt;
    whole = *digits;
  } else {
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos && s.find('.', dot + 1) == std::string::npos) {
      whole = s.substr(0, dot);
      fraction = s.substr(dot + 1);
    } else {
      auto digits = ungrouped_digits(s);
      if (!digits) return std::nullopt;
      whole = *digits;
    }
  }
  for (char c : whole + fraction) {
    if (!is_digit(c)) return std::nullopt;
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  return parse_double(sign + (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction));
}

std::optional<std::int64_t> parse_user_int(std::string_view text) {
  std::string s = without_blanks(text);
  std::string sign;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = "-";
    s.erase(0, 1);
  }
  auto digits = ungrouped_digits(s);
  if (!digits || digits->empty()) return std::nullopt;
  return parse_int(sign + *digits);
}

}  // namespace velkora::platform
