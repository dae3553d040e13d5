#pragma once
// The tests of what the operator types into a condition's resolution and price cells, as values in and a
// verdict out, so the editor's grid only asks the questions and writes what is accepted.
#include "platform/Db.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace tv {

struct ResolutionVerdict {
    enum Kind {
        Formula,  // "300x300" or "300*300": the cell takes the product
        Question, // a number below 2000: ask whether to keep it
        Accept,   // a number of 2000 or more
        Invalid,  // refused with the invalid-resolution message
    };
    Kind kind = Invalid;
    // Formula and Accept: the value the cell takes. Question: the value kept on Yes, nullopt when it does not
    // convert (then Yes gets the invalid-resolution message).
    std::optional<int32_t> value;
    // Question: the square root of the typed number, a whole number (the question names "R x R" dots).
    int32_t root = 0;
};

// The test of a typed resolution. A formula is two numbers joined at the first "*", or else at the first "x"
// in either case; each side is read as Val reads it (the point as decimal separator, reading stops at the first
// character that cannot continue the number) and the product rounded half to even must fit 32 bits. Any other
// entry must be a number in the locale's notation; its value (read as Val reads it) below 2000 is questioned.
ResolutionVerdict CheckResolutionEntry(const QString& typed, const QLocale& locale = QLocale());

// The test of a typed price: a number whose exact value rounded to a whole number fits 32 bits; the price is
// kept with its decimals (to the four the currency keeps). nullopt refuses it (without a message).
std::optional<db::Money> CheckPriceEntry(const QString& typed, const QLocale& locale = QLocale());

// The resolution question: messages 365, 366 with R x R, then 367 to 371, each part in the current language.
QString LowResolutionQuestion(int32_t root);
// Its title, message 372.
QString LowResolutionTitle();
// The invalid-resolution message, always in English, and its title.
QString InvalidResolutionText();
QString InvalidResolutionTitle();

} // namespace tv
