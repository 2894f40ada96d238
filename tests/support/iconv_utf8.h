#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <iconv.h>

namespace sarvik::fixtures {

namespace detail {

// units, which hold no lone surrogate, in UTF-8 as the C library's iconv encodes them; stops the
// program when iconv cannot, since a test would compare against nothing.
inline void IconvAppend(std::u16string_view units, std::string& out) {
    if (units.empty()) return;
    std::string in;
    for (const char16_t unit : units) {
        in.push_back(char(unit & 0xFF));
        in.push_back(char(unit >> 8));
    }
    const iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        std::perror("iconv_open UTF-16LE to UTF-8");
        std::abort();
    }
    std::string encoded(4 * units.size(), '\0');
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = encoded.data();
    std::size_t toLeft = encoded.size();
    const std::size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
    const bool flushed = iconv(cd, nullptr, nullptr, &to, &toLeft) != std::size_t(-1);
    iconv_close(cd);
    if (done == std::size_t(-1) || fromLeft != 0 || !flushed) {
        std::perror("iconv UTF-16LE to UTF-8");
        std::abort();
    }
    out.append(encoded.data(), std::size_t(to - encoded.data()));
}

}  // namespace detail

// text in UTF-8 as the C library's iconv encodes it, each lone surrogate (which iconv refuses) as
// the replacement character U+FFFD: the reference the product's own encoder is compared with.
inline std::string IconvUtf8(std::u16string_view text) {
    const auto high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (high(text[i]) && i + 1 < text.size() && low(text[i + 1])) {
            ++i;
            continue;
        }
        if (!high(text[i]) && !low(text[i])) continue;
        detail::IconvAppend(text.substr(from, i - from), out);
        out += "\xEF\xBF\xBD";
        from = i + 1;
    }
    detail::IconvAppend(text.substr(from), out);
    return out;
}

}  // namespace sarvik::fixtures
