// The language server over pipes: a table of exchanges, each a series of steps of bytes written
// in one piece and the exact messages that come back, then the exit status once its input is
// closed. Every step's input is read at once, so a step of several changes gets one publish.

#include "lsp_client.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sarvik::testing {
namespace {

std::string Request(int id, const std::string& method, const std::string& params = "{}") {
    return Frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                 R"(","params":)" + params + "}");
}

std::string Note(const std::string& method, const std::string& params = "{}") {
    return Frame(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
}

std::string Result(int id, const std::string& result) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + result + "}";
}

std::string Error(const std::string& id, int code, const std::string& message) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
           R"(,"message":")" + message + R"("}})";
}

std::string Capabilities(const std::string& encoding) {
    return R"({"capabilities":{"positionEncoding":")" + encoding +
           R"(","textDocumentSync":{"openClose":true,"change":2},"hoverProvider":true,)"
           R"("codeActionProvider":{"codeActionKinds":["quickfix"]},"documentSymbolProvider":true,)"
           R"("semanticTokensProvider":{"legend":{"tokenTypes":["operator","number","variable",)"
           R"("keyword","string","property","regexp"],"tokenModifiers":["deprecated"]},)"
           R"("range":true,"full":true}},"serverInfo":{"name":"sarvik-lsp","version":"1.1"}})";
}

const std::string kInitialize = Request(1, "initialize", R"({"capabilities":{}})");
const std::string kInitialized = Result(1, Capabilities("utf-16"));
const std::string kShutdownExit = Request(9, "shutdown", "null") + Note("exit", "null");

std::string Open(const std::string& text, const std::string& options = "") {
    return Note("textDocument/didOpen",
                R"({"textDocument":{"uri":"file:///a.hex","languageId":"hex","version":1,"text":)" +
                    text + "}}" + options);
}

std::string Change(int version, const std::string& changes) {
    return Note("textDocument/didChange", R"({"textDocument":{"uri":"file:///a.hex","version":)" +
                                              std::to_string(version) +
                                              R"(},"contentChanges":)" + changes + "}");
}

std::string Range(int l0, int c0, int l1, int c1) {
    return R"({"start":{"line":)" + std::to_string(l0) + R"(,"character":)" + std::to_string(c0) +
           R"(},"end":{"line":)" + std::to_string(l1) + R"(,"character":)" + std::to_string(c1) +
           "}}";
}

// One diagnostic as published, on one line.
std::string Diagnostic(int line, int c0, int c1, int severity, const std::string& code,
                       const std::string& message, const std::string& extra = "") {
    return R"({"range":)" + Range(line, c0, line, c1) + R"(,"severity":)" +
           std::to_string(severity) + R"(,"code":")" + code + R"(","source":"sarvik","message":")" +
           message + "\"" + extra + "}";
}

std::string Publish(int version, const std::vector<std::string>& diagnostics) {
    std::string list;
    for (const std::string& d : diagnostics) list += (list.empty() ? "" : ",") + d;
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)"
           R"("file:///a.hex","version":)" +
           std::to_string(version) + R"(,"diagnostics":[)" + list + "]}}";
}

const std::string kNoEnd = Diagnostic(
    1, 0, 0, 2, "missing-end-record",
    "Внимание! В файле нет признака конца файла: файл, возможно, обрезан.");
const std::string kEndNotice =
    Diagnostic(0, 7, 9, 3, "end-of-file", "Информация. Строка 1 - признак конца файла.");

struct Step {
    std::string input;
    std::vector<std::string> output;
};

struct Exchange {
    const char* name;
    std::vector<Step> steps;
    int exitStatus;  // once the input is closed after the steps
};

void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

const Exchange kExchanges[] = {
    {"InitializeAndShutdown",
     {{kInitialize, {kInitialized}},
      {Note("initialized"), {}},
      {kShutdownExit, {Result(9, "null")}}},
     0},
    {"Utf8WhenOffered",
     {{Request(1, "initialize",
               R"({"capabilities":{"general":{"positionEncodings":["utf-8","utf-16"]}}})"),
       {Result(1, Capabilities("utf-8"))}}},
     1},
    {"RequestBeforeInitialize",
     {{Request(4, "textDocument/hover"), {Error("4", -32002, "Server not initialized")}},
      {Open(R"(":00000001FF\n")"), {}},
      {kInitialize, {kInitialized}}},
     1},
    {"InitializeTwice",
     {{kInitialize, {kInitialized}},
      {Request(2, "initialize", "{}"), {Error("2", -32600, "Server already initialized")}}},
     1},
    {"UnknownMethods",
     {{kInitialize, {kInitialized}},
      {Request(2, "workspace/symbol", "{}"), {Error("2", -32601, "Method not found")}},
      {Note("$/unknownNotification") + Request(3, "shutdown", "null"), {Result(3, "null")}}},
     0},
    {"StringIdKept",
     {{Frame(R"({"jsonrpc":"2.0","id":"abc","method":"initialize","params":{}})"),
       {R"({"jsonrpc":"2.0","id":"abc","result":)" + Capabilities("utf-16") + "}"}}},
     1},
    {"MalformedJson",
     {{Frame(R"({"jsonrpc":"2.0","id":1,"method":)"), {Error("null", -32700, "Parse error")}},
      {Frame("[1,2"), {Error("null", -32700, "Parse error")}},
      {Frame(std::string(100000, '[')), {Error("null", -32700, "Parse error")}},
      {Frame("42"), {Error("null", -32600, "Invalid Request")}},
      {Frame(R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})"),
       {Error("null", -32600, "Invalid Request")}},
      {kInitialize, {kInitialized}}},
     1},
    {"HeaderWithoutContentLength",
     {{"Content-Type: application/vscode-jsonrpc\r\n\r\n",
       {Error("null", -32700, "Header without a valid Content-Length")}},
      {kInitialize, {kInitialized}}},
     1},
    {"WrongContentLength",
     {{"Content-Length: 12x\r\n\r\n", {Error("null", -32700, "Header without a valid Content-Length")}},
      {"Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
       {Error("null", -32700, "Header without a valid Content-Length")}},
      // A header block of other headers first: the stream finds its place at the next one.
      {"X: y\r\n" + kInitialize, {kInitialized}}},
     1},
    {"HeaderTooLong",
     {{std::string(70000, 'x'), {Error("null", -32700, "Header without a valid Content-Length")}},
      {"\r\n\r\n" + kInitialize,
       {Error("null", -32700, "Header without a valid Content-Length"), kInitialized}}},
     1},
    {"HugeContentLength",
     {{kInitialize, {kInitialized}},
      // The body is skipped unread, and with it everything after, as the client asked.
      {"Content-Length: 99999999999999999999\r\n\r\n" + kShutdownExit,
       {Error("null", -32600, "Message too large")}}},
     1},
    {"ContentLengthPastTheBound",
     {{kInitialize, {kInitialized}},
      {"Content-Length: 268435457\r\n\r\n", {Error("null", -32600, "Message too large")}}},
     1},
    {"OpenPublishesAfterTheInputIsRead",
     {{kInitialize + Note("initialized"), {kInitialized}},
      {Open(R"(":10010000214601360121470136007EFE09D2190141\n:0G00 0001FF\n")"),
       {Publish(1, {Diagnostic(0, 41, 43, 1, "checksum",
                               "ОШИБКА! Cтрока 1: не совпадает контрольная сумма (40).",
                               R"(,"data":{"found":"41","expected":"40"})"),
                    Diagnostic(1, 2, 3, 1, "not-hex-digit",
                               "ОШИБКА! Строка 2, символ 3: \\\"G\\\" - не шестнадцатиричная цифра."),
                    Diagnostic(1, 5, 6, 1, "not-hex-digit",
                               "ОШИБКА! Строка 2, символ 6: \\\" \\\" - не шестнадцатиричная цифра."),
                    Diagnostic(2, 0, 0, 2, "missing-end-record",
                               "Внимание! В файле нет признака конца файла: файл, возможно, обрезан.")})}}},
     1},
    {"ChangesWaitingGiveOnePublish",
     {{kInitialize + Open(R"(":00000001FF")"), {kInitialized, Publish(1, {kEndNotice})}},
      // Typing a line after the end record, then deleting it again, then a short record.
      {Change(2, R"([{"range":)" + Range(0, 11, 0, 11) + R"(,"text":"\n:"}])") +
           Change(3, R"([{"range":)" + Range(1, 0, 1, 1) + R"(,"text":""}])") +
           Change(4, R"([{"range":)" + Range(1, 0, 1, 0) + R"(,"text":":01"}])"),
       {Publish(4, {kEndNotice,
                    Diagnostic(1, 0, 3, 2, "after-end-of-file",
                               "Внимание! Строка 2 после признака конца файла."),
                    Diagnostic(1, 3, 3, 1, "missing-characters",
                               "ОШИБКА! В строке 2: не хватает 10 симв.")})}},
      // A line join and a whole-text replacement in one change list.
      {Change(5, R"([{"range":)" + Range(0, 11, 1, 0) + R"(,"text":""},{"text":":00000001FF\r\n"}])"),
       {Publish(5, {kEndNotice})}}},
     1},
    {"ChangeOutsideTheDocument",
     {{kInitialize + Open(R"(":00000001FF")"), {kInitialized, Publish(1, {kEndNotice})}},
      {Change(2, R"([{"range":)" + Range(7, 3, 9, 0) + R"(,"text":"\n\n"}])"),
       {R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":2,"message":)"
        R"("didChange за пределами документа применен к его концу: file:///a.hex"}})",
        Publish(2, {kEndNotice, Diagnostic(1, 0, 0, 2, "empty-line", "Внимание! Строка 2 ПУСТАЯ.")})}}},
     1},
    {"CloseClearsDiagnostics",
     {{kInitialize + Open(R"(":00000001FF")"), {kInitialized, Publish(1, {kEndNotice})}},
      {Note("textDocument/didClose", R"({"textDocument":{"uri":"file:///a.hex"}})"),
       {R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)"
        R"("file:///a.hex","diagnostics":[]}})"}},
      {Request(2, "textDocument/hover",
               R"({"textDocument":{"uri":"file:///a.hex"},"position":{"line":0,"character":0}})"),
       {Error("2", -32602, "Invalid params")}}},
     1},
    {"AfterShutdown",
     {{kInitialize, {kInitialized}},
      {Request(2, "shutdown", "null"), {Result(2, "null")}},
      {Request(3, "textDocument/hover", "{}") + Open(R"(":00000001FF")"),
       {Error("3", -32600, "Server is shut down")}}},
     0},
    {"ExitWithoutShutdown", {{kInitialize + Note("exit"), {kInitialized}}}, 1},
    {"EndOfInputWithoutInitialize", {}, 1},
};

class ExchangeTest : public ::testing::TestWithParam<Exchange> {};

TEST_P(ExchangeTest, AnswersExactly) {
    const Exchange& e = GetParam();
    ServerProcess server;
    for (std::size_t s = 0; s < e.steps.size(); ++s) {
        const Step& step = e.steps[s];
        ASSERT_TRUE(server.Write(step.input)) << "step " << s;
        for (const std::string& expected : step.output)
            EXPECT_EQ(Canonical(server.Read()), Canonical(expected)) << "step " << s;
        EXPECT_TRUE(server.Silent()) << "step " << s << " said more";
    }
    server.CloseInput();
    EXPECT_EQ(server.ExitStatus(), e.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Lsp, ExchangeTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sarvik::testing
