#pragma once
// Every number-to-text form the program stores or shows, and locale-free parsing of numbers.
// Nothing here depends on the process locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::platform {

// `decimals` digits after a '.', rounded from the exact binary value with ties to even, as C's
// "%.*f" does: 0.125 -> "0.12", 2.5 with 0 decimals -> "2", -0.0 -> "-0.00". NaN -> "nan",
// infinities -> "inf" / "-inf". Negative `decimals` count as 0.
std::string format_fixed(double v, int decimals);
// C's "%.*g": `precision` significant digits (0 counts as 1), trailing zeros dropped,
// exponent form "1e+06" when the exponent is < -4 or >= precision.
std::string format_g(double v, int precision = 6);
// Shortest text that reads back to the same double, as Python's repr(float): "0.1", "1.0",
// "1e+16", "1e-05", "-0.0", "123456789012345.0"; "nan", "inf", "-inf".
std::string format_shortest(double v);
// Whole numbers in plain decimal digits: -42 -> "-42", 18446744073709551615 -> itself.
std::string format_int(std::int64_t v);
std::string format_uint(std::uint64_t v);
// Puts `sep` between groups of three digits of the integer part of a plain decimal text such as
// "-1234567.891" -> "-1,234,567.891". The fraction (after '.') is left alone; text that does not
// start with digits (after an optional sign) comes back unchanged.
std::string group_thousands(std::string digits_with_optional_fraction, char sep = ',');
// Whole number with "," between thousands: 1234567 -> "1,234,567", -1000 -> "-1,000".
std::string format_int_grouped(std::int64_t v);
// Whole number in the Turkish form, "." between thousands: 1234567 -> "1.234.567".
std::string format_int_tr(std::int64_t v);
// Turkish form: "." between thousands, "," before `decimals` decimals: 1234.5 -> "1.234,50",
// -1234.5 -> "-1.234,50", 0 -> "0,00". Non-finite values come back as format_fixed writes them.
std::string format_tr(double v, int decimals = 2);
// Money in Turkish form followed by " TL": 1234.5 -> "1.234,50 TL".
std::string format_money_tl(double v);
// Money as the stock screens show it: two decimals after a '.', then " ₺"; with `group_thousands`
// a ',' between thousands: 1234.5 -> "1234.50 ₺", grouped "1,234.50 ₺".
std::string format_money_lira(double v, bool group_thousands = false);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double round_half_even(double x);
// x rounded to n decimals (n may be negative), correctly rounded from the exact binary value as
// Python's round(x, n): round(2.675, 2) == 2.67, round(0.125, 2) == 0.12, round(15, -1) == 20.
// Non-finite values come back unchanged.
double round_to(double x, int n);

// Reads a decimal number: white space around it allowed, optional sign, digits with optional
// fraction and exponent, or "nan" / "inf" / "infinity" in any case, as Python's float() accepts
// (also "_" between digits, "1_000.5"). Anything else, or an empty text, gives nullopt.
std::optional<double> parse_double(std::string_view s);
// Reads a whole number in base 10: white space around it allowed, optional sign, digits only.
// Out of the 64-bit range or anything else gives nullopt.
std::optional<std::int64_t> parse_int(std::string_view s);

// A quantity or price as a user types it, or as format_tr showed it: "12,5" and "12.5" are both
// twelve and a half, and a comma is never read as a thousands separator. Dots stand between
// thousands only where the text shows them so: before a comma ("1.234,50"), or more than one
// ("1.234.567"). Blanks (also no-break ones) anywhere are ignored, an optional sign may lead.
// Digits grouped by dots must come in threes; anything else, or a text without digits, gives
// nullopt.
std::optional<double> parse_user_decimal(std::string_view s);
// A whole number as a user types it or format_int_tr shows it: "2500", "2.500", "2 500"; a comma
// or decimals give nullopt.
std::optional<std::int64_t> parse_user_int(std::string_view s);

}  // namespace velkora::platform
