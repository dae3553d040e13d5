#pragma once
// Numbers as the console reads and rounds them: the number at the start of a text (Val), whether a text is a
// number in the operator's notation (IsNumeric), and rounding into a 32-bit whole number with a half going to the
// even neighbour (as every conversion to Long does).
#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace tv {

// v brought to the nearest whole number, a half to the even neighbour; nullopt when that does not fit a signed
// 32-bit integer or v is not a number.
std::optional<int32_t> RoundToInt32(double v);

// How the number at the start of a text is read. Both readings skip blanks wherever they stand and take an
// optional sign, digits, the point as decimal separator and an exponent up to the first character that cannot
// continue the number; a text that does not begin with a number gives 0. They differ as their callers ask:
//   Val    blanks, tabs and line feeds are skipped, D as well as E opens the exponent, and a number beyond a double's
//          range gives an infinity (the dpi formula and the other boxes of the printer screens);
//   Plain  only blanks and tabs are skipped, only E opens the exponent, and a number beyond a double's range
//          gives 0 (the compression frequency and the fields of the event records).
enum class NumberReading { Val, Plain };
double LeadingNumber(QStringView text, NumberReading reading);

// The number at the start of a text in the Val reading.
double Val(QStringView text);

// Whether the text is a number in the locale's notation: blanks around it, an optional sign, digits with the
// locale's group separators in the whole part, at most one of the locale's decimal separators, an optional
// exponent, and at least one digit.
bool IsNumeric(const QString& text, const QLocale& locale = QLocale());
// The value of a numeric text in the locale's notation; nullopt when it is not numeric or beyond a double.
std::optional<double> NumericValue(const QString& text, const QLocale& locale = QLocale());
// A numeric text converted to a 32-bit whole number (its value rounded as RoundToInt32); nullopt when it is not
// numeric or does not fit.
std::optional<int32_t> TextToInt32(const QString& text, const QLocale& locale = QLocale());

} // namespace tv
