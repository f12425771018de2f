#include "cad_engine/ui/number_fields.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

// The text between the field's prefix and suffix, which the user may have deleted in part.
QString number_part(QString text, const QString& prefix, const QString& suffix) {
  if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
  if (!suffix.isEmpty()) {
    if (text.endsWith(suffix)) {
      text.chop(suffix.size());
    } else if (const QString bare = suffix.trimmed(); !bare.isEmpty() && text.endsWith(bare)) {
      text.chop(bare.size());
    }
  }
  return text.trimmed();
}

// Characters that may stand in a number while it is being typed.
bool only_number_characters(const QString& s, bool allow_comma) {
  for (const QChar c : s) {
    if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') || c.isSpace())
      continue;
    if (allow_comma && c == QLatin1Char(',')) continue;
    return false;
  }
  return true;
}

// What the number's text says before its value is read: nothing yet, or a sign alone, may still
// become a number; a character no number has makes the text invalid; otherwise nothing.
std::optional<QValidator::State> form_state(const QString& body, bool allow_comma) {
  if (body.isEmpty() || body == QLatin1String("-") || body == QLatin1String("+")) return QValidator::Intermediate;
  if (!only_number_characters(body, allow_comma)) return QValidator::Invalid;
  return std::nullopt;
}

QValidator::State range_state(double v, double lo, double hi) {
  if (v >= lo && v <= hi) return QValidator::Acceptable;
  // A number below the minimum may still grow into the range as more digits come.
  return QValidator::Intermediate;
}

}  // namespace

QString DecimalSpinBox::textFromValue(double value) const {
  std::string text = platform::format_tr(value, decimals());
  if (!isGroupSeparatorShown()) {
    std::string plain;
    for (char c : text)
      if (c != '.') plain.push_back(c);
    text = plain;
  }
  return QString::fromStdString(text);
}

double DecimalSpinBox::valueFromText(const QString& text) const {
  const auto v = platform::parse_user_decimal(number_part(text, prefix(), suffix()).toStdString());
  return v ? *v : value();
}

QValidator::State DecimalSpinBox::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  const QString body = number_part(text, prefix(), suffix());
  if (const auto state = form_state(body, true)) return *state;
  const auto v = platform::parse_user_decimal(body.toStdString());
  if (!v) return QValidator::Intermediate;
  // More decimals than the field keeps are not taken as typed; after a single point they may
  // still become thousands ("1.234" on the way to "1.234,5").
  const int mark = std::max(body.lastIndexOf(QLatin1Char(',')),
                            body.count(QLatin1Char('.')) == 1 && !body.contains(QLatin1Char(','))
                                ? body.indexOf(QLatin1Char('.'))
                                : -1);
  if (mark >= 0 && body.size() - mark - 1 > decimals()) return QValidator::Intermediate;
  return range_state(*v, minimum(), maximum());
}

void DecimalSpinBox::fixup(QString& text) const {
  const auto v = platform::parse_user_decimal(number_part(text, prefix(), suffix()).toStdString());
  if (v && std::isfinite(*v)) text = prefix() + textFromValue(std::clamp(*v, minimum(), maximum())) + suffix();
}

QString WholeSpinBox::textFromValue(int value) const {
  return QString::fromStdString(isGroupSeparatorShown() ? platform::format_int_tr(value)
                                                        : platform::format_int(value));
}

int WholeSpinBox::valueFromText(const QString& text) const {
  const auto v = platform::parse_user_int(number_part(text, prefix(), suffix()).toStdString());
  if (!v) return value();
  return static_cast<int>(std::clamp<std::int64_t>(*v, minimum(), maximum()));
}

QValidator::State WholeSpinBox::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  const QString body = number_part(text, prefix(), suffix());
  if (const auto state = form_state(body, false)) return *state;
  const auto v = platform::parse_user_int(body.toStdString());
  if (!v) return QValidator::Intermediate;
  return range_state(static_cast<double>(*v), minimum(), maximum());
}

void use_turkish_dates(QDateEdit* edit) {
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  edit->setLocale(turkish);
  edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  if (QCalendarWidget* cal = edit->calendarWidget()) cal->setLocale(turkish);
}

}  // namespace velkora::ui
