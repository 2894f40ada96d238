// The language server's JSON library, chosen by this measurement: each of Debian's candidates
// parses a didOpen notification carrying the 16 MiB image's text (about 47 MB) and takes the text
// out, and writes a publishDiagnostics notification of 10 000 diagnostics. The candidates run in
// turns, one round each at a time, beside a plain copy of the same bytes as the floor.

#include "hex_text.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

double Millis(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The didOpen notification of text, as a client sends it.
std::string DidOpen(const std::string& text) {
    std::string body =
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)"
        R"("file:///tmp/image.hex","languageId":"hex","version":1,"text":")";
    body.reserve(body.size() + text.size() + text.size() / 40 + 16);
    for (const char c : text) {
        if (c == '\n')
            body += "\\n";
        else if (c == '\r')
            body += "\\r";
        else
            body += c;
    }
    return body + "\"}}}";
}

// One diagnostic's values, as the server publishes them.
struct Item {
    unsigned line, begin, end;
    std::string message;
};

std::vector<Item> Items(std::size_t count) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back({unsigned(i), 41, 43,
                         "ОШИБКА! Cтрока " + std::to_string(i + 1) +
                             ": не совпадает контрольная сумма (" +
                             std::string(1, "0123456789ABCDEF"[i % 16]) + "7)."});
    return items;
}

std::string NlohmannPublish(const std::vector<Item>& items) {
    nlohmann::json diagnostics = nlohmann::json::array();
    for (const Item& item : items)
        diagnostics.push_back(
            {{"range",
              {{"start", {{"line", item.line}, {"character", item.begin}}},
               {"end", {{"line", item.line}, {"character", item.end}}}}},
             {"severity", 1},
             {"code", "checksum"},
             {"source", "sarvik"},
             {"message", item.message}});
    const nlohmann::json publish = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params",
         {{"uri", "file:///tmp/image.hex"}, {"version", 2}, {"diagnostics", diagnostics}}}};
    return publish.dump();
}

std::string RapidPublish(const std::vector<Item>& items) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("jsonrpc"), w.String("2.0");
    w.Key("method"), w.String("textDocument/publishDiagnostics");
    w.Key("params"), w.StartObject();
    w.Key("uri"), w.String("file:///tmp/image.hex");
    w.Key("version"), w.Int(2);
    w.Key("diagnostics"), w.StartArray();
    for (const Item& item : items) {
        w.StartObject();
        w.Key("range"), w.StartObject();
        w.Key("start"), w.StartObject(), w.Key("line"), w.Uint(item.line);
        w.Key("character"), w.Uint(item.begin), w.EndObject();
        w.Key("end"), w.StartObject(), w.Key("line"), w.Uint(item.line);
        w.Key("character"), w.Uint(item.end), w.EndObject();
        w.EndObject();
        w.Key("severity"), w.Int(1);
        w.Key("code"), w.String("checksum");
        w.Key("source"), w.String("sarvik");
        w.Key("message"), w.String(item.message.data(), rapidjson::SizeType(item.message.size()));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    const std::string text = sarvik::fixtures::MakeHexImage(16u << 20, "\n");
    const std::string body = DidOpen(text);
    const std::vector<Item> items = Items(10000);
    std::printf("didOpen body %zu bytes, text %zu bytes; %d rounds\n", body.size(), text.size(),
                rounds);

    // Each parser hands out the text; it must be the text sent.
    std::size_t got = 0;
    auto expect = [&](std::size_t size, const char* who) {
        if (size != text.size()) {
            std::fprintf(stderr, "%s took %zu bytes of text, not %zu\n", who, size, text.size());
            std::exit(1);
        }
    };
    simdjson::dom::parser simdParser;
    const std::vector<std::pair<const char*, std::function<void()>>> parses = {
        {"copy of the bytes (floor)",
         [&] {
             std::string copy = body;
             got = copy.size() - (body.size() - text.size());
         }},
        {"nlohmann-json3",
         [&] {
             const nlohmann::json j = nlohmann::json::parse(body);
             got = j["params"]["textDocument"]["text"].get_ref<const std::string&>().size();
         }},
        {"rapidjson",
         [&] {
             rapidjson::Document d;
             d.Parse(body.data(), body.size());
             got = d["params"]["textDocument"]["text"].GetStringLength();
         }},
        {"rapidjson in situ",
         [&] {
             std::string copy = body;
             rapidjson::Document d;
             d.ParseInsitu(copy.data());
             got = d["params"]["textDocument"]["text"].GetStringLength();
         }},
        {"simdjson",
         [&] {
             // The parser needs its input padded, so it copies it first.
             const simdjson::padded_string padded(body);
             simdjson::dom::element root = simdParser.parse(padded);
             std::string_view t = root["params"]["textDocument"]["text"];
             got = t.size();
         }},
    };
    std::vector<std::vector<double>> parseTimes(parses.size());
    std::string nlohmannOut, rapidOut;
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"nlohmann-json3", [&] { nlohmannOut = NlohmannPublish(items); }},
        {"rapidjson", [&] { rapidOut = RapidPublish(items); }},
    };
    std::vector<std::vector<double>> writeTimes(writes.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < parses.size(); ++k) {
            const std::size_t i = (k + std::size_t(round)) % parses.size();
            parseTimes[i].push_back(Millis(parses[i].second));
            expect(got, parses[i].first);
        }
        for (std::size_t k = 0; k < writes.size(); ++k) {
            const std::size_t i = (k + std::size_t(round)) % writes.size();
            writeTimes[i].push_back(Millis(writes[i].second));
        }
        if (nlohmann::json::parse(nlohmannOut) != nlohmann::json::parse(rapidOut)) {
            std::fprintf(stderr, "the two publishes differ\n");
            return 1;
        }
    }
    const double floor = Quantile(parseTimes[0], 0.5);
    std::printf("parse the didOpen and take its text:\n");
    for (std::size_t i = 0; i < parses.size(); ++i)
        std::printf("  %-26s median %8.2f ms p90 %8.2f ms | ratio to the copy %5.2f\n",
                    parses[i].first, Quantile(parseTimes[i], 0.5), Quantile(parseTimes[i], 0.9),
                    Quantile(parseTimes[i], 0.5) / floor);
    std::printf("write a publish of %zu diagnostics (%zu bytes):\n", items.size(), rapidOut.size());
    const double rapidWrite = Quantile(writeTimes[1], 0.5);
    for (std::size_t i = 0; i < writes.size(); ++i)
        std::printf("  %-26s median %8.2f ms p90 %8.2f ms | ratio to rapidjson %5.2f\n",
                    writes[i].first, Quantile(writeTimes[i], 0.5), Quantile(writeTimes[i], 0.9),
                    Quantile(writeTimes[i], 0.5) / rapidWrite);
    std::printf("  simdjson                   writes no JSON\n");
    return 0;
}
