#include "requests.h"

#include "diagnostics.h"
#include "linear_address.h"
#include "message_place.h"
#include "record_layout.h"
#include "text_rules.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace sarvik::lsp {

namespace {

using record::Field;
using record::Span;

// The semantic token types, in the legend's order: one per field, then the characters past the
// record's end.
enum TokenType { kStartToken, kCountToken, kAddressToken, kTypeToken, kDataToken, kSumToken,
                 kExtraToken };
constexpr const char* kTokenTypes[] = {"operator", "number", "variable", "keyword",
                                       "string",   "property", "regexp"};
// The one modifier: a field an error is about. Standard, so clients mark it without settings.
constexpr unsigned kWrongModifier = 1;

std::string Hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, unsigned(value));
    return text;
}

// A linear address as the window's readout shows it, its upper and lower halves apart.
std::string LinearText(std::uint32_t address) {
    return Hex(address >> 16, 4) + " " + Hex(address & 0xFFFF, 4);
}

// The rows of the messages of the 1-based line number.
std::pair<std::size_t, std::size_t> RowsOf(const IncrementalChecker& check, std::uint64_t number) {
    auto lower = [&](std::uint64_t n) {
        std::size_t low = 0, high = check.RowCount();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (check.At(mid).line < n)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    return {lower(number), lower(number + 1)};
}

// One line read by the record's layout: its characters without their break and trailing blanks.
struct RecordLine {
    LineText text;
    std::size_t length = 0;

    explicit RecordLine(LineText line) : text(Content(line)), length(TrimmedSize(text)) {}

    bool IsRecord() const { return length > 0 && text[0] == char16_t(record::kStartMark); }

    // The value of the digits span covers, or nothing when one of them is missing or no digit.
    std::optional<std::uint32_t> Value(Span span) const {
        if (span.end > length) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = span.begin; i < span.end; ++i) {
            if (!text::IsHexDigit(text[i])) return std::nullopt;
            v = (v << 4) | text::HexDigitValue(text[i]);
        }
        return v;
    }

    std::string Digits(Span span) const {
        std::u16string wide;
        for (std::size_t i = span.begin; i < std::min(span.end, length); ++i)
            wide.push_back(text[i]);
        std::string out;
        AppendUtf8(wide, out);
        return out;
    }

    // The byte count the record's layout follows, 0 when it is unreadable.
    std::uint32_t Count() const { return Value(record::kCount).value_or(0); }
};

constexpr Field kFields[] = {Field::Start, Field::Count, Field::Address,
                             Field::Type,  Field::Data,  Field::Checksum};

const char* FieldName(Field field) {
    switch (field) {
        case Field::Start:
            return "Начало записи";
        case Field::Count:
            return "Счетчик байтов";
        case Field::Address:
            return "Адрес загрузки";
        case Field::Type:
            return "Тип записи";
        case Field::Data:
            return "Данные";
        case Field::Checksum:
            return "Контрольная сумма";
    }
    return "";
}

std::string TypeName(std::uint32_t type) {
    switch (type) {
        case record::kData:
            return "данные";
        case record::kEndOfFile:
            return "признак конца файла";
        case record::kExtendedSegmentAddress:
            return "сегмент памяти";
        case record::kStartSegmentAddress:
            return "адрес старта (сегмент:смещение)";
        case record::kExtendedLinearAddress:
            return "смещение адреса";
        case record::kStartLinearAddress:
            return "адрес старта (линейный)";
        default:
            return "неизвестный код назначения";
    }
}

void PutText(JsonWriter& w, const char* key, const std::string& value) { Put(w, key, value); }

void PutMarkup(JsonWriter& w, const std::string& text) {
    w.StartObject();
    Put(w, "kind", "plaintext");
    PutText(w, "value", text);
    w.EndObject();
}

// The spans of line's error messages: the characters the errors are about.
std::vector<Span> WrongSpans(const Document& document, std::size_t line, const RecordLine& r) {
    std::vector<Span> spans;
    if (line >= document.Check().LineCount()) return spans;
    const auto [begin, end] = RowsOf(document.Check(), line + 1);
    for (std::size_t row = begin; row < end; ++row) {
        const Message m = document.Check().At(row);
        if (SeverityOf(m.kind) == Severity::Error) spans.push_back(MessagePlace(m, r.text));
    }
    return spans;
}

}  // namespace

void PutTokenLegend(JsonWriter& w) {
    w.StartObject();
    w.Key("tokenTypes");
    w.StartArray();
    for (const char* type : kTokenTypes) Put(w, type);
    w.EndArray();
    w.Key("tokenModifiers");
    w.StartArray();
    Put(w, "deprecated");
    w.EndArray();
    w.EndObject();
}

void PutSemanticTokens(JsonWriter& w, const Document& document, std::size_t first,
                       std::size_t last, Encoding encoding) {
    w.StartObject();
    w.Key("data");
    w.StartArray();
    std::size_t lastLine = 0, lastStart = 0;
    auto token = [&](std::size_t line, const RecordLine& r, Span span, int type, unsigned mods) {
        const std::size_t start = ColumnOf(r.text, span.begin, encoding);
        const std::size_t length = ColumnOf(r.text, span.end, encoding) - start;
        w.Uint64(line - lastLine);
        w.Uint64(line == lastLine ? start - lastStart : start);
        w.Uint64(length);
        w.Int(type);
        w.Uint(mods);
        lastLine = line;
        lastStart = start;
    };
    for (std::size_t line = first; line < last; ++line) {
        const RecordLine r(document.Line(line));
        if (!r.IsRecord()) continue;
        const std::vector<Span> wrong = WrongSpans(document, line, r);
        auto modifiers = [&](Span span) {
            for (const Span& s : wrong)
                if (s.begin < span.end && span.begin < s.end) return kWrongModifier;
            return 0u;
        };
        const std::uint32_t count = r.Count();
        for (const Field field : kFields) {
            Span span = record::FieldSpan(field, count);
            span.end = std::min(span.end, r.length);
            if (span.begin >= span.end) continue;
            token(line, r, span, int(field), modifiers(span));
        }
        const Span extra{record::ChecksumSpan(count).end, r.length};
        if (extra.begin < extra.end) token(line, r, extra, kExtraToken, modifiers(extra));
    }
    w.EndArray();
    w.EndObject();
}

void PutHover(JsonWriter& w, const Document& document, Position position, Encoding encoding) {
    if (position.line >= document.LineCount()) return w.Null(), void();
    const RecordLine r(document.Line(position.line));
    const std::size_t at = UnitsAt(r.text, position.character, encoding);
    if (!r.IsRecord() || at >= r.length) return w.Null(), void();
    const std::uint32_t count = r.Count();
    const std::optional<Field> field = record::FieldAt(at, count);
    std::string text;
    Span span{record::ChecksumSpan(count).end, r.length};
    if (!field) {
        text = "Лишние символы за контрольной суммой: " + r.Digits(span);
    } else {
        span = record::FieldSpan(*field, count);
        text = std::string(FieldName(*field)) + ": " + r.Digits(span);
        // The field's value; the data field has none of its own.
        const std::optional<std::uint32_t> read =
            *field == Field::Data ? std::nullopt : r.Value(span);
        const bool readable = read.has_value();
        const std::uint32_t value = read.value_or(0);
        const std::optional<std::uint32_t> type = r.Value(record::kType);
        const std::optional<std::uint32_t> address = r.Value(record::kAddress);
        const bool dataRecord = type == record::kData && position.line < document.Check().LineCount();
        const AddressBase base =
            dataRecord ? document.Check().BaseBefore(position.line) : AddressBase{};
        const bool linear = document.Check().HasAddressRecords();
        switch (*field) {
            case Field::Start:
                break;
            case Field::Count:
                if (readable) text += " — " + std::to_string(value) + " байт данных";
                break;
            case Field::Address:
                if (readable && dataRecord && linear)
                    text += "\nЛинейный адрес: " + LinearText(base.Origin() + value);
                break;
            case Field::Type:
                if (readable) text += " — " + TypeName(value);
                break;
            case Field::Data: {
                const std::size_t byte = (at - record::kDataBegin) / record::kDigitsPerByte;
                const Span digits = record::DataBytesSpan(byte, 1);
                text += "\nБайт " + std::to_string(byte + 1) + " из " + std::to_string(count);
                if (const auto b = r.Value(digits)) text += ": " + Hex(*b, 2);
                if (dataRecord && address) {
                    const std::uint16_t offset = std::uint16_t(*address + byte);
                    text += "\nАдрес байта (слова): " + Hex(offset, 4) + " (" +
                            Hex(offset >> 1, 4) + ")";
                    if (linear) {
                        LinearRange ranges[2]{};
                        const std::size_t n = LinearRanges(base, std::uint16_t(*address), count,
                                                           ranges);
                        const std::size_t firstSize =
                            n > 0 ? std::size_t(ranges[0].last - ranges[0].first) + 1 : 0;
                        const std::uint32_t a =
                            byte < firstSize ? ranges[0].first + std::uint32_t(byte)
                                             : ranges[1].first + std::uint32_t(byte - firstSize);
                        text += "\nЛинейный адрес байта (слова): " + LinearText(a) + " (" +
                                LinearText(a >> 1) + ")";
                    }
                }
                if (const auto v = r.Value(record::DataSpan(count)); v && count == 2 &&
                    (type == record::kExtendedSegmentAddress ||
                     type == record::kExtendedLinearAddress)) {
                    const AddressBase set{std::uint16_t(*v),
                                          type == record::kExtendedSegmentAddress};
                    text += "\nДанные записей до следующей такой записи начинаются с " +
                            LinearText(set.Origin());
                }
                break;
            }
            case Field::Checksum: {
                std::uint32_t sum = 0;
                bool readable = true;
                for (std::uint64_t b = 0; b < count + 4; ++b) {
                    const auto v = r.Value(record::ByteSpan(b));
                    readable = readable && v.has_value();
                    sum += v.value_or(0);
                }
                if (readable && r.length == record::RecordLength(count))
                    text += "\nНайдена " + (readable ? Hex(value, 2) : std::string("?")) +
                            ", ожидается " + Hex((256 - (sum & 0xFF)) & 0xFF, 2);
                break;
            }
        }
        if (type && *field != Field::Type)
            text += "\nЗапись: " + TypeName(*type) + " (" + Hex(*type, 2) + "), " +
                    std::to_string(count) + " байт" +
                    (address ? ", адрес " + Hex(*address, 4) : std::string());
    }
    span.end = std::min(span.end, r.length);
    w.StartObject();
    w.Key("contents");
    PutMarkup(w, text);
    w.Key("range");
    PutRange(w, position.line, r.text, span.begin, span.end, encoding);
    w.EndObject();
}

namespace {

// Writes a TextEdit replacing the units [first, last) of line by text.
void PutEdit(JsonWriter& w, std::size_t line, LineText lineText, std::size_t first,
             std::size_t last, const std::string& text, Encoding encoding) {
    w.StartObject();
    w.Key("range");
    PutRange(w, line, lineText, first, last, encoding);
    PutText(w, "newText", text);
    w.EndObject();
}

void StartAction(JsonWriter& w, const std::string& title, bool preferred) {
    w.StartObject();
    PutText(w, "title", title);
    Put(w, "kind", "quickfix");
    if (preferred) {
        w.Key("isPreferred");
        w.Bool(true);
    }
}

void StartChanges(JsonWriter& w, std::string_view uri) {
    w.Key("edit");
    w.StartObject();
    w.Key("changes");
    w.StartObject();
    w.Key(uri.data(), rapidjson::SizeType(uri.size()));
    w.StartArray();
}

void EndChanges(JsonWriter& w) {
    w.EndArray();
    w.EndObject();
    w.EndObject();
}

void PutChecksumEdit(JsonWriter& w, const Document& document, const Message& m,
                     Encoding encoding) {
    const std::size_t line = std::size_t(m.line - 1);
    const LineText text = Content(document.Line(line));
    const Span place = MessagePlace(m, text);
    PutEdit(w, line, text, place.begin, place.end, Hex(std::uint32_t(m.value), 2), encoding);
}

}  // namespace

void PutCodeActions(JsonWriter& w, std::string_view uri, const Document& document,
                    std::size_t first, std::size_t last, Encoding encoding) {
    const IncrementalChecker& check = document.Check();
    w.StartArray();
    const auto rows = RowsOf(check, first + 1);
    const auto lastRows = RowsOf(check, std::max(first, last) + 1);
    for (std::size_t row = rows.first; row < lastRows.second; ++row) {
        const Message m = check.At(row);
        if (m.kind != MessageKind::ChecksumMismatch) continue;
        StartAction(w, "Исправить контрольную сумму", true);
        StartChanges(w, uri);
        PutChecksumEdit(w, document, m, encoding);
        EndChanges(w);
        w.EndObject();
    }
    std::vector<Message> wrong;
    for (std::size_t row = 0; row < check.RowCount(); ++row) {
        const Message m = check.At(row);
        if (m.kind == MessageKind::ChecksumMismatch) wrong.push_back(m);
    }
    if (!wrong.empty()) {
        StartAction(w, "Исправить все контрольные суммы (" + std::to_string(wrong.size()) + ")",
                    false);
        StartChanges(w, uri);
        for (const Message& m : wrong) PutChecksumEdit(w, document, m, encoding);
        EndChanges(w);
        w.EndObject();
    }
    if (!check.HasEndOfFile()) {
        StartAction(w, "Добавить признак конца файла", false);
        StartChanges(w, uri);
        const std::size_t line = document.LineCount() - 1;
        const LineText text = document.Line(line);
        // The record takes the text's own line break, and ends with one when the text does.
        const LineText firstLine = document.Line(0);
        const std::string lineBreak =
            ContentSize(firstLine) + 2 <= firstLine.Size() ? "\r\n" : "\n";
        const std::string endRecord = ":00000001FF";
        PutEdit(w, line, text, text.Size(), text.Size(),
                text.Size() == 0 ? endRecord + lineBreak : lineBreak + endRecord, encoding);
        EndChanges(w);
        w.EndObject();
    }
    w.EndArray();
}

void PutDocumentSymbols(JsonWriter& w, const Document& document, Encoding encoding) {
    const IncrementalChecker& check = document.Check();
    struct Symbol {
        Message notice;
        std::size_t lastLine;  // 0-based, of the span it governs
    };
    std::vector<Symbol> symbols;
    std::optional<std::size_t> openBase;  // the symbol of the base record whose span is open
    for (std::size_t row = 0; row < check.RowCount(); ++row) {
        const Message m = check.At(row);
        const bool setsBase = BaseSetBy(m).has_value();
        const bool start = m.kind == MessageKind::StartSegmentAddress ||
                           m.kind == MessageKind::StartLinearAddress;
        if (!setsBase && !start) continue;
        const std::size_t line = std::size_t(m.line - 1);
        if (setsBase && openBase) {
            symbols[*openBase].lastLine = line - 1;
            openBase.reset();
        }
        symbols.push_back({m, line});
        if (setsBase && m.kind != MessageKind::EndOfFile) openBase = symbols.size() - 1;
    }
    if (openBase) symbols[*openBase].lastLine = check.LineCount() - 1;
    w.StartArray();
    for (const Symbol& s : symbols) {
        const std::size_t line = std::size_t(s.notice.line - 1);
        const LineText text = Content(document.Line(line));
        const LineText lastText = Content(document.Line(s.lastLine));
        std::string name;
        int kind = 0;
        switch (s.notice.kind) {
            case MessageKind::EndOfFile:
                name = "Конец файла", kind = 24;  // Event
                break;
            case MessageKind::SegmentAddress:
            case MessageKind::LinearAddress: {
                const bool segment = s.notice.kind == MessageKind::SegmentAddress;
                const AddressBase base{std::uint16_t(s.notice.value), segment};
                name = std::string(segment ? "Сегмент памяти " : "Смещение адреса ") +
                       Hex(std::uint32_t(s.notice.value), 4) + " (" + LinearText(base.Origin()) +
                       ")";
                kind = 3;  // Namespace
                break;
            }
            case MessageKind::StartSegmentAddress:
                name = "Адрес старта " + Hex(std::uint32_t(s.notice.value), 4) + ":" +
                       Hex(s.notice.value2, 4);
                kind = 12;  // Function
                break;
            default:
                name = "Адрес старта " + Hex(std::uint32_t(s.notice.value), 8);
                kind = 12;
                break;
        }
        const Span type = MessagePlace(s.notice, text);
        w.StartObject();
        PutText(w, "name", name);
        PutText(w, "detail", s.lastLine > line ? "строки " + std::to_string(line + 1) + "-" +
                                                     std::to_string(s.lastLine + 1)
                                               : "строка " + std::to_string(line + 1));
        w.Key("kind");
        w.Int(kind);
        w.Key("range");
        w.StartObject();
        w.Key("start");
        w.StartObject();
        w.Key("line");
        w.Uint64(line);
        w.Key("character");
        w.Uint(0);
        w.EndObject();
        w.Key("end");
        w.StartObject();
        w.Key("line");
        w.Uint64(s.lastLine);
        w.Key("character");
        w.Uint64(ColumnOf(lastText, lastText.Size(), encoding));
        w.EndObject();
        w.EndObject();
        w.Key("selectionRange");
        PutRange(w, line, text, type.begin, type.end, encoding);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace sarvik::lsp
