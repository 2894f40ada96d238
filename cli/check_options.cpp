#include "check_options.h"

#include <string_view>

#ifndef SARVIK_VERSION
#error "SARVIK_VERSION must name the program's version"
#endif

namespace sarvik {

namespace {

constexpr const char* kHelp =
    "Использование: sarvik-check [ПАРАМЕТРЫ] ФАЙЛ...\n"
    "Проверяет записи Intel HEX в текстовых файлах (Windows-1251) и выводит сообщения\n"
    "проверки по одному в строке, как их показывает окно Sarvik, в кодировке терминала\n"
    "(UTF-8, если она не может их передать).\n"
    "ФАЙЛ \"-\" - стандартный ввод. Если файлов несколько, каждое сообщение начинается\n"
    "с имени файла и \": \".\n"
    "\n"
    "Параметры:\n"
    "  --format=plain     выводить сообщения как есть (так и по умолчанию)\n"
    "  --format=gnu       выводить сообщения как ФАЙЛ:СТРОКА:СТОЛБЕЦ: error|warning|note:\n"
    "                     текст, понятно редакторам (Vim, Emacs, VS Code)\n"
    "  --ranges           после сообщений вывести занятые диапазоны адресов и диапазоны,\n"
    "                     записанные повторно, с номерами строк записей\n"
    "  --linear           в --ranges и --map учитывать записи адреса сегмента (тип 02)\n"
    "                     и линейного адреса (тип 04): адреса из 8 цифр\n"
    "  --map PNG          записать карту занятости адресов (256 x 1024) в файл PNG;\n"
    "                     только для одного файла; с --linear - карту одного окна\n"
    "                     линейных адресов в 64 КиБ\n"
    "  --window HHHH      с --linear --map: окно, старшие 16 бит адресов которого\n"
    "                     HHHH (без него - окно первой записи данных)\n"
    "  --encoding=ИМЯ     кодировка вывода (например UTF-8, CP1251, KOI8-R, CP866)\n"
    "  -q, --quiet        ничего не выводить, только код возврата\n"
    "  -h, --help         показать эту справку\n"
    "  --version          показать версию\n"
    "\n"
    "Код возврата: 0 - нет сообщений \"ОШИБКА!\", 1 - такие сообщения есть,\n"
    "2 - неверные параметры, файл не удалось прочитать или вывод не удалось записать.\n";

// One command-line option: a new option is one more row here.
struct OptionRow {
    std::string_view name;
    bool takesValue;
    void (*apply)(ParsedArguments& parsed, const std::string& value);
};

const OptionRow kOptions[] = {
    {"--help", false, [](ParsedArguments& p, const std::string&) { p.options.help = true; }},
    {"-h", false, [](ParsedArguments& p, const std::string&) { p.options.help = true; }},
    {"--version", false, [](ParsedArguments& p, const std::string&) { p.options.version = true; }},
    {"--quiet", false, [](ParsedArguments& p, const std::string&) { p.options.quiet = true; }},
    {"-q", false, [](ParsedArguments& p, const std::string&) { p.options.quiet = true; }},
    {"--map", true, [](ParsedArguments& p, const std::string& v) { p.options.mapPath = v; }},
    {"--encoding", true, [](ParsedArguments& p, const std::string& v) { p.options.encoding = v; }},
    {"--format", true,
     [](ParsedArguments& p, const std::string& v) {
         p.options.gnuFormat = v == "gnu";
         if (v != "gnu" && v != "plain" && p.error.empty())
             p.error = "Неизвестный формат вывода " + v;
     }},
    {"--ranges", false, [](ParsedArguments& p, const std::string&) { p.options.ranges = true; }},
    {"--linear", false, [](ParsedArguments& p, const std::string&) { p.options.linear = true; }},
    {"--window", true,
     [](ParsedArguments& p, const std::string& v) {
         const bool hex =
             v.size() <= 4 && v.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
         if (hex)
             p.options.window = std::uint16_t(std::stoul(v, nullptr, 16));
         else if (p.error.empty())
             p.error = "Неверное окно адресов " + v + ": нужно до 4 шестнадцатеричных цифр";
     }},
};

}  // namespace

ParsedArguments ParseCheckArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    CheckOptions& options = parsed.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name(arg.substr(0, equals));
        const OptionRow* known = nullptr;
        for (const OptionRow& row : kOptions)
            if (row.name == name) known = &row;
        if (!known) return {{}, "Неизвестный параметр " + std::string(arg)};
        std::string value;
        if (known->takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value.empty()) return {{}, "Параметру " + name + " нужно значение"};
        } else if (equals != std::string_view::npos) {
            return {{}, "Параметру " + name + " не нужно значение"};
        }
        known->apply(parsed, value);
    }
    if (options.help || options.version) return {options, {}};
    if (!parsed.error.empty()) return {{}, parsed.error};
    if (options.files.empty()) return {{}, "Не указан ФАЙЛ"};
    if (!options.mapPath.empty() && options.files.size() != 1)
        return {{}, "Параметр --map допустим только с одним файлом"};
    if (options.linear && !options.ranges && options.mapPath.empty())
        return {{}, "Параметр --linear действует только вместе с --ranges или --map"};
    if (options.window && (!options.linear || options.mapPath.empty()))
        return {{}, "Параметр --window действует только вместе с --linear и --map"};
    return parsed;
}

const char* CheckHelpText() { return kHelp; }

std::string CheckVersionText() { return "sarvik-check " SARVIK_VERSION "\n"; }

}  // namespace sarvik
