// The JUnit documents checked for well-formedness by xmllint, when it is
// installed (Linux only: the check starts a host program).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runner/report/junit.hpp"
#include "runner/report/test_support.hpp"
#include "runner/term/test_doubles.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// The shell's "command -v" exits with 0 only when it finds the program.
bool have_xmllint() {
  return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// well_formed writes `document` to a temporary file and asks xmllint.
bool well_formed(const std::string& document) {
  // mkstemp replaces the six X in place, so the path must be a writable array.
  char path[] = "/tmp/zl-junit-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  // Only the new file's name is needed; the stream below opens it again.
  close(fd);
  {
    // The block ends the stream's life, so the text is flushed and closed before xmllint reads the
    // file.
    std::ofstream file(path, std::ios::binary);
    file << document;
  }
  const std::string command = std::string("xmllint --noout ") + path + " 2>&1";
  const int status = std::system(command.c_str());
  std::remove(path);
  return status == 0;
}

// Each output is tried in five results and meets the CDATA splitting wherever it is written, while
// the names and the message put markup, quotes and line feeds into attributes.
TEST(JunitDocument, IsWellFormedWithHostileNamesAndOutput) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed";

  // These texts aim at the places where a CDATA section must be split: "]]>" alone, repeated or
  // nested, and at line feeds beside section marks. The last one holds invalid UTF-8, which a
  // parser would refuse if it were copied.
  const std::string outputs[] = {
      std::string(kFailureReport),
      "a]]>b\n\nc\n",
      "\nx<?y ?>",
      "]]]]>>>]]><![CDATA[<![CDATA[]]>]]>",
      "<![CDATA[]]>\n<![CDATA[\n]]>",
      "& < > \" ' \r\n\t end",
      "not utf-8: \xFF\xFE \xC3",
  };
  for (const std::string& output : outputs) {
    BufferWriter out;
    JunitReport report(out);
    Driver run(report);
    run.state.show_output = true;
    const auto odd = make_check("a&b<c>\"d\"\ne ]]> <?x?>", check::CheckKind::Unit);
    const auto doc = make_check("src/x.cpp - <T> & \"u\"", check::CheckKind::DocExample);
    const auto ignored = make_ignored("ig", "skip");
    const auto bench = make_bench("m::b");
    run.start(6);
    run.result(odd, CheckOutcome::passed(), output, 1ns);
    run.result(odd, CheckOutcome::failed(), output, 2s);
    run.result(doc, CheckOutcome::failed_with("quote \" amp & lt < gt >\nnext"), output);
    run.result(doc, CheckOutcome::time_limit_exceeded(), output, 1s);
    run.result(ignored, CheckOutcome::ignored(), output);
    run.result(bench, CheckOutcome::measured({3.25, 1, 0, 0}));
    run.finish();
    EXPECT_TRUE(well_formed(out.text())) << out.text();
  }
}

}  // namespace
}  // namespace runner
