#pragma once
// The value of one hexadecimal digit, for every reader of escapes and hexadecimal numbers.

namespace velmora {

// 0 to 15, or -1 when the character is not a hexadecimal digit (any case).
constexpr int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

constexpr int hexDigitValue(char16_t c) {
    return hexDigitValue(char32_t{c});
}

// A char read as its byte, so that bytes past 0x7F are never taken for digits.
constexpr int hexDigitValue(char c) {
    return hexDigitValue(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

} // namespace velmora
