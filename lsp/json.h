#pragma once

// The server reads and writes JSON with RapidJSON, chosen by measurement (bench/json_bench.cpp):
// it parses a message in place, in about the time of copying it, and writes ten times faster than
// nlohmann-json. Its SSE2 string scans are on where the build allows them (lsp/CMakeLists.txt):
// they read aligned blocks past a string's end, so a parsed message has kParsePadding bytes to
// spare after it. Its accessors assert on a value of another type, so every read goes through the
// checked helpers below.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace sarvik::lsp {

using JsonValue = rapidjson::Value;
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The member name of object, or null when object is no object or has no such member.
inline const JsonValue* Member(const JsonValue* object, const char* name) {
    if (object == nullptr || !object->IsObject()) return nullptr;
    const auto it = object->FindMember(name);
    return it == object->MemberEnd() ? nullptr : &it->value;
}

// The string value, or nothing when value is no string.
inline std::optional<std::string_view> String(const JsonValue* value) {
    if (value == nullptr || !value->IsString()) return std::nullopt;
    return std::string_view(value->GetString(), value->GetStringLength());
}

// The non-negative integer value, or nothing when value is no such number.
inline std::optional<std::uint64_t> Unsigned(const JsonValue* value) {
    if (value == nullptr || !value->IsUint64()) return std::nullopt;
    return value->GetUint64();
}

// The integer value, or nothing when value is no integer.
inline std::optional<std::int64_t> Integer(const JsonValue* value) {
    if (value == nullptr || !value->IsInt64()) return std::nullopt;
    return value->GetInt64();
}

// The boolean value, or nothing when value is no boolean.
inline std::optional<bool> Boolean(const JsonValue* value) {
    if (value == nullptr || !value->IsBool()) return std::nullopt;
    return value->GetBool();
}

// Writes a key and a string value.
inline void Put(JsonWriter& w, const char* key, std::string_view value) {
    w.Key(key);
    w.String(value.data(), rapidjson::SizeType(value.size()));
}

// Writes a string value.
inline void Put(JsonWriter& w, std::string_view value) {
    w.String(value.data(), rapidjson::SizeType(value.size()));
}

}  // namespace sarvik::lsp
