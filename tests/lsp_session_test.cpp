// vesk-lsp driven through one scripted session over its standard streams, as an editor
// drives it: diagnostics on open and change (include files and the goal file included),
// hover, definitions, symbols, completion, the protocol's errors, and a compiler that stops
// in the middle of a session without ending the server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

using Json = nlohmann::json;

std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The messages of the server's output, in order.
std::vector<Json> Messages(const std::string& out) {
  std::vector<Json> messages;
  size_t at = 0;
  while ((at = out.find("Content-Length: ", at)) != std::string::npos) {
    size_t length = std::stoul(out.substr(at + 16));
    size_t body = out.find("\r\n\r\n", at) + 4;
    messages.push_back(Json::parse(out.substr(body, length)));
    at = body + length;
  }
  return messages;
}

class Session {
 public:
  explicit Session(std::string dir) : dir_(std::move(dir)) {}
  std::string Uri(const std::string& name) const { return "file://" + dir_ + "/" + name; }

  void Request(const std::string& method, const Json& params) {
    input_ += Frame(
        Json{{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}}.dump());
  }
  void Notify(const std::string& method, const Json& params) {
    input_ += Frame(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
  }
  void Raw(const std::string& body) { input_ += Frame(body); }
  void Open(const std::string& name, const std::string& text) {
    Notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", Uri(name)}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
  }
  void Change(const std::string& name, const std::string& text) {
    Notify("textDocument/didChange", {{"textDocument", {{"uri", Uri(name)}, {"version", 2}}},
                                      {"contentChanges", Json::array({{{"text", text}}})}});
  }
  // A request about the position (0-based) of a document.
  void At(const std::string& method, const std::string& name, int line, int character) {
    Request(method, {{"textDocument", {{"uri", Uri(name)}}},
                     {"position", {{"line", line}, {"character", character}}}});
  }

  // Runs the server over the script; its messages.
  std::vector<Json> Run(test::ProcessResult& result) {
    result = test::RunProcess(VESK_LSP_PATH, {}, dir_, input_, 60);
    return Messages(result.out);
  }

 private:
  std::string dir_;
  std::string input_;
  int id_ = 0;
};

// The answer to request id.
const Json& Answer(const std::vector<Json>& messages, int id) {
  for (const Json& m : messages)
    if (m.contains("id") && m["id"] == id) return m;
  static const Json none;
  ADD_FAILURE() << "no answer to request " << id;
  return none;
}

// "L:C-L:C severity message" for each diagnostic published, in order, for one document.
std::vector<std::string> Published(const std::vector<Json>& messages, const std::string& uri) {
  std::vector<std::string> published;
  for (const Json& m : messages) {
    if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] != uri)
      continue;
    std::string text;
    for (const Json& d : m["params"]["diagnostics"]) {
      const Json& r = d["range"];
      text += std::to_string(r["start"]["line"].get<int>()) + ":" +
              std::to_string(r["start"]["character"].get<int>()) + "-" +
              std::to_string(r["end"]["line"].get<int>()) + ":" +
              std::to_string(r["end"]["character"].get<int>()) +
              (d["severity"] == 1 ? " E " : " W ") + d["message"].get<std::string>() + ";";
    }
    published.push_back(text);
  }
  return published;
}

// The lines of an answer's locations: "FILE:LINE:CHARACTER" each.
std::string Places(const Json& locations) {
  std::string text;
  for (const Json& l : locations) {
    std::string uri = l["uri"];
    text += uri.substr(uri.rfind('/') + 1) + ":" +
            std::to_string(l["range"]["start"]["line"].get<int>()) + ":" +
            std::to_string(l["range"]["start"]["character"].get<int>()) + " ";
  }
  return text;
}

class LspSession : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(LspSession, DiagnosticsAndAnswersOfAProgramWithItsGoalAndIncludeFile) {
  dir_.Write("lib.vkp", "q(1).\nq(7).\nq(a, b).\n");
  dir_.Write("prog.vkg", "p(X).\n");
  const std::string program =
      "c = 5.\n"                      // 0
      "d = [x, y].\n"                 // 1
      "#include 'lib.vkp'\n"          // 2
      "p(X) :- q(X) * X > c.\n"       // 3
      "p(X) :- write('é') * r(X).\n"  // 4
      "e(;d, Y).\n";                  // 5
  Session s(dir_.path().string());
  s.Request("initialize", {{"capabilities", Json::object()}});
  s.Notify("initialized", Json::object());
  s.Open("prog.vkp", program);
  s.At("textDocument/hover", "prog.vkp", 3, 8);       // 2: q
  s.At("textDocument/hover", "prog.vkp", 3, 19);      // 3: c
  s.At("textDocument/hover", "prog.vkp", 4, 10);      // 4: write
  s.At("textDocument/definition", "prog.vkp", 3, 8);  // 5: q/1, in the include file
  s.At("textDocument/definition", "prog.vkp", 5, 3);  // 6: the domain d
  s.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", s.Uri("prog.vkp")}}}});
  s.Request("textDocument/completion", {{"textDocument", {{"uri", s.Uri("prog.vkp")}}},
                                        {"position", {{"line", 0}, {"character", 0}}}});
  s.At("textDocument/hover", "prog.vkp", 4, 16);  // 9: inside the quotes: nothing
  // the goal file opened with an error: its own diagnostic, and the program's still shown
  s.Open("prog.vkg", "p(X), q(Y).\n");
  s.Request("shutdown", nullptr);  // 10
  s.Notify("exit", nullptr);
  test::ProcessResult result;
  std::vector<Json> m = s.Run(result);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  EXPECT_EQ(Answer(m, 1)["result"]["capabilities"]["textDocumentSync"]["change"], 1);
  // r/1 has no definition (linking's warnings come last); the columns after "é" count in
  // UTF-16 units
  const std::string programUri = s.Uri("prog.vkp");
  std::vector<std::string> expected = {
      "5:6-5:7 W Odd variable(s): Y;4:21-4:22 W Predicate which cannot be unified: r/1;"};
  std::vector<std::string> published = Published(m, programUri);
  ASSERT_GE(published.size(), 2u);
  EXPECT_EQ(published[0], expected[0]);

  EXPECT_EQ(Answer(m, 2)["result"]["contents"]["value"], "```vesk\nq(1)\nq(7)\n```\n");
  EXPECT_EQ(Answer(m, 3)["result"]["contents"]["value"], "```vesk\nc = 5\n```\n\nvalue: `5`");
  std::string write = Answer(m, 4)["result"]["contents"]["value"];
  EXPECT_NE(write.find("write(...)"), std::string::npos) << write;
  EXPECT_NE(write.find("writes its arguments"), std::string::npos) << write;
  EXPECT_EQ(Places(Answer(m, 5)["result"]), "lib.vkp:0:0 lib.vkp:1:0 ");
  EXPECT_EQ(Places(Answer(m, 6)["result"]), "prog.vkp:1:0 ");

  std::string symbols;
  for (const Json& sym : Answer(m, 7)["result"])
    symbols += sym["name"].get<std::string>() + "(" + std::to_string(sym["kind"].get<int>()) + "," +
               std::to_string(sym.value("children", Json::array()).size()) + ") ";
  EXPECT_EQ(symbols, "c(14,0) d(10,0) p/1(12,2) e/2(12,1) ");

  std::vector<std::string> labels;
  for (const Json& item : Answer(m, 8)["result"]["items"]) labels.push_back(item["label"]);
  for (const char* label : {"atom_length", "write", "member", "p", "e", "c", "d", "q"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;

  EXPECT_TRUE(Answer(m, 9)["result"].is_null());
  EXPECT_EQ(Published(m, s.Uri("prog.vkg")).back(), "0:6-0:8 E Connective of negation awaited;");
  EXPECT_EQ(published.back(), expected[0]);
}

TEST_F(LspSession, BrokenMessagesAndACompilerThatStopsLeaveTheServerServing) {
  Session s(dir_.path().string());
  s.Request("initialize", {{"capabilities", Json::object()}});
  s.Raw("{\"jsonrpc\": \"2.0\", \"id\": 9, \"method\": ");  // malformed: answered, id null
  s.Raw("[]");
  s.Request("textDocument/unknown", Json::object());       // 2
  s.Request("textDocument/hover", {{"textDocument", 5}});  // 3: params of the wrong shape
  s.At("textDocument/hover", "p.vkp", -1, 0);              // 4: a position before the text
  s.Open("p.vkp", "p(X) :- q(X) r(X).\n");
  // a data stack of 100 000 units does not fit the address space: linking stops
  s.Change("p.vkp", "#data = 100000.\np(a).\n");
  s.Change("p.vkp", "p(a).\n");
  s.At("textDocument/hover", "p.vkp", 0, 0);  // 5
  s.Request("shutdown", nullptr);             // 6
  s.Notify("exit", nullptr);
  test::ProcessResult result;
  std::vector<Json> m = s.Run(result);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<int> errors;
  for (const Json& message : m)
    if (message.contains("error") && message["id"].is_null())
      errors.push_back(message["error"]["code"]);
  EXPECT_EQ(errors, (std::vector<int>{-32700, -32600}));
  EXPECT_EQ(Answer(m, 2)["error"]["code"], -32601);
  EXPECT_EQ(Answer(m, 3)["error"]["code"], -32602);
  EXPECT_EQ(Answer(m, 4)["error"]["code"], -32602);
  EXPECT_EQ(Published(m, s.Uri("p.vkp")),
            (std::vector<std::string>{"0:13-0:15 E Point not found at end of formula;",
                                      "0:0-0:15 E Failed to allocate memory for stack;", ""}));
  EXPECT_EQ(Answer(m, 5)["result"]["contents"]["value"], "```vesk\np(a)\n```\n");
}

TEST_F(LspSession, TheEndOfTheInputWithoutShutdownEndsTheServerWithStatusOne) {
  Session s(dir_.path().string());
  s.Request("initialize", {{"capabilities", Json::object()}});
  test::ProcessResult result;
  s.Run(result);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(result.timedOut);
}

}  // namespace
}  // namespace vesk
