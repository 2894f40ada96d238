#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>

namespace sarvik {

// The character set sarvik-check writes its own texts in: the terminal's (the locale's codeset)
// when it can hold every text the program writes, UTF-8 otherwise, or one chosen by name. Bytes
// that come from outside (file names, the system's error reasons) are already in the user's
// character set and are written as they are.
class OutputCharset {
public:
    // UTF-8, which needs no conversion.
    OutputCharset() = default;
    ~OutputCharset();
    OutputCharset(OutputCharset&& other) noexcept;
    OutputCharset& operator=(OutputCharset&&) = delete;

    // The character set called name (as iconv knows it), or the locale's codeset when name is
    // empty; an unknown name, or one that cannot hold the program's texts, gives nothing and sets
    // *error to the usage error without its full stop (for an empty name UTF-8 is taken instead).
    static std::unique_ptr<OutputCharset> Choose(const std::string& name, std::string* error);

    // Whether texts pass unconverted.
    bool IsUtf8() const { return m_convert == iconv_t(-1); }

    // Appends the UTF-8 text converted; a character the set lacks becomes '?'.
    void Append(std::string_view utf8, std::string& out) const;

    // The UTF-8 text converted, as Append gives it.
    std::string Convert(std::string_view utf8) const;

private:
    explicit OutputCharset(iconv_t convert) : m_convert(convert) {}
    bool HoldsEverything(std::string_view utf8) const;

    iconv_t m_convert = iconv_t(-1);
};

}  // namespace sarvik
