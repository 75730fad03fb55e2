/*
 * Parses a signed decimal prefix as atoi does, but keeps the magnitude bounded by a cap.
 */
#include "leading_decimal.h"

#include <cctype>

namespace cv {

long leading_decimal(const char* text, long cap) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        if (value < cap) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

}  // namespace cv
