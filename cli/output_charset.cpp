#include "output_charset.h"

#include "check_options.h"
#include "fill_pattern.h"
#include "message.h"
#include "translation.h"
#include "user_locale.h"

#include <cerrno>
#include <cstring>

#include <langinfo.h>

namespace sarvik {

namespace {

bool IsUtf8Name(std::string name) {
    for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return name == "UTF-8" || name == "UTF8";
}

// Whether the locale's name alone settles the output as UTF-8: the C locale's ASCII cannot hold
// the messages, and a locale named for UTF-8 is either UTF-8 or, when it cannot be loaded, the C
// locale. Loading the locale to ask cost a small file's run more than its check.
bool NameSettlesUtf8(std::string_view locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX") return true;
    locale = locale.substr(0, locale.find('@'));
    const std::size_t dot = locale.rfind('.');
    return dot != std::string_view::npos && IsUtf8Name(std::string(locale.substr(dot + 1)));
}

// Every text the program writes itself: the help, one message of each kind, the other texts.
std::string EveryOwnText() {
    std::string all = CheckHelpText();
    for (int kind = 0; kind <= int(MessageKind::ChecksumMismatch); ++kind)
        all += MessageTextUtf8(Message{1, MessageKind(kind), u'X', 1, 0, 0});
    // The report's own lines, and the reasons in the user's language.
    all +=
        "Занятые адреса: нет Записаны повторно: строки В файле нет признака конца файла: файл, "
        "возможно, обрезан. ОШИБКА! Адреса";
    for (const char* msgid :
         {"standard output: %s", "Try 'sarvik-check --help' for more information.",
          "File %s holds a NUL byte at line %s, character %s",
          "messages not shown: %s (--max-messages=%s)"})
        all += Tr(msgid);
    return all;
}

// The bytes every output line is made of where ASCII stays ASCII: names, digits, line breaks.
std::string AsciiProbe() {
    std::string ascii = "\t\n\r";
    for (char c = ' '; c < 0x7F; ++c) ascii.push_back(c);
    return ascii;
}

}  // namespace

OutputCharset::~OutputCharset() {
    if (m_convert != iconv_t(-1)) iconv_close(m_convert);
}

OutputCharset::OutputCharset(OutputCharset&& other) noexcept : m_convert(other.m_convert) {
    other.m_convert = iconv_t(-1);
}

std::unique_ptr<OutputCharset> OutputCharset::Choose(const std::string& name, std::string* error) {
    // iconv's "//TRANSLIT" and "//IGNORE" would only change what becomes of a character the set
    // lacks, which is always "?" here: the set is taken by its plain name.
    const std::string plain = name.substr(0, name.find("//"));
    if (!name.empty() && plain.empty()) {
        if (error) *error = FillPattern(Tr("Unknown character set %s"), {name});
        return nullptr;
    }
    if (name.empty() && NameSettlesUtf8(CharsetLocaleName()))
        return std::unique_ptr<OutputCharset>(new OutputCharset());
    if (name.empty()) UseUserLocale();
    const std::string wanted = name.empty() ? std::string(nl_langinfo(CODESET)) : plain;
    // The C locale's ASCII cannot hold the texts: UTF-8 then, without asking iconv, whose
    // set-up would cost a small file's run more than its check.
    if (IsUtf8Name(wanted) || (name.empty() && wanted == "ANSI_X3.4-1968"))
        return std::unique_ptr<OutputCharset>(new OutputCharset());
    const iconv_t convert = iconv_open(wanted.c_str(), "UTF-8");
    if (convert == iconv_t(-1)) {
        if (name.empty()) return std::unique_ptr<OutputCharset>(new OutputCharset());
        if (error) *error = FillPattern(Tr("Unknown character set %s"), {name});
        return nullptr;
    }
    std::unique_ptr<OutputCharset> charset(new OutputCharset(convert));
    // Names and the system's reasons are written as they are, so ASCII must stay ASCII.
    const std::string ascii = AsciiProbe();
    const bool keepsAscii = charset->Convert(ascii) == ascii;
    if (keepsAscii && charset->HoldsEverything(EveryOwnText())) return charset;
    if (name.empty()) return std::unique_ptr<OutputCharset>(new OutputCharset());
    if (error)
        *error = FillPattern(keepsAscii ? Tr("Character set %s cannot carry the messages")
                                        : Tr("Character set %s does not keep ASCII as it is"),
                             {name});
    return nullptr;
}

bool OutputCharset::HoldsEverything(std::string_view utf8) const {
    iconv(m_convert, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    std::string out(utf8.size() * 4 + 16, '\0');
    char* o = out.data();
    std::size_t outLeft = out.size();
    return iconv(m_convert, &in, &inLeft, &o, &outLeft) != std::size_t(-1) && inLeft == 0;
}

void OutputCharset::Append(std::string_view utf8, std::string& out) const {
    if (IsUtf8()) {
        out.append(utf8);
        return;
    }
    iconv(m_convert, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        const std::size_t start = out.size();
        // Every target set here takes at most four bytes per character.
        out.resize(start + inLeft * 4 + 4);
        char* o = out.data() + start;
        std::size_t outLeft = out.size() - start;
        const std::size_t done = iconv(m_convert, &in, &inLeft, &o, &outLeft);
        out.resize(out.size() - outLeft);
        if (done != std::size_t(-1) || errno == E2BIG) continue;
        // A character the set lacks (or a broken sequence): one '?' for its UTF-8 bytes.
        out.push_back('?');
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        inLeft -= skip;
    }
}

std::string OutputCharset::Convert(std::string_view utf8) const {
    std::string out;
    Append(utf8, out);
    return out;
}

}  // namespace sarvik
