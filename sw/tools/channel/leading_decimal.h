// Reading a decimal number at the start of a text the way the C library's
// atoi does, without its overflow.
#pragma once

namespace cv {

// Leading white space, an optional sign, then digits up to the first other
// character; no digits give 0. Once the value reaches `cap` no further
// digit is taken, so the result stays below 10 * `cap` + 10 in size.
long leading_decimal(const char* text, long cap);

}  // namespace cv
