// The XML writer: both escaping forms, character data, first_line and the
// tag forms. to_cdata's examples are with the JUnit report that uses it.
#include "runner/report/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner::xml {
namespace {

TEST(Xml, EscapingByFormAndPlace) {
  struct Case {
    std::string in;
    std::string pinned;  // attribute, pinned form
    std::string common;  // attribute, common form
    std::string text;    // character data
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"plain", "plain", "plain", "plain"},
      {"a&b<c>d\"e'", "a&#x26;b&#x3C;c&#x3E;d&#x22;e'", "a&amp;b&lt;c&gt;d&quot;e'",
       "a&amp;b&lt;c&gt;d\"e'"},
      {"tab\tlf\ncr\r", "tab\tlf&#xA;cr\r", "tab&#x9;lf&#xA;cr&#xD;", "tab\tlf\ncr&#xD;"},
      {"x]]>y", "x]]&#x3E;y", "x]]&gt;y", "x]]&gt;y"},
      // Characters XML 1.0 forbids, and ill-formed UTF-8: kept by the pinned
      // form, replaced by the common one.
      {std::string("nul\0bell\x07", 9), std::string("nul\0bell\x07", 9),
       "nul" + fffd + "bell" + fffd, "nul" + fffd + "bell" + fffd},
      {"\x1f\x7f", "\x1f\x7f", fffd + "\x7f", fffd + "\x7f"},
      {"bad \xff byte", "bad \xff byte", "bad " + fffd + " byte", "bad " + fffd + " byte"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd, fffd + fffd},
      {"\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80",
       "\xC3\xA4\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_attribute(c.in, Escaping::Pinned), c.pinned) << c.in;
    EXPECT_EQ(escape_attribute(c.in, Escaping::Common), c.common) << c.in;
    EXPECT_EQ(escape_text(c.in), c.text) << c.in;
  }
}

TEST(Xml, FirstLine) {
  EXPECT_EQ(first_line(""), "");
  EXPECT_EQ(first_line("one"), "one");
  EXPECT_EQ(first_line("one\ntwo\n"), "one");
  EXPECT_EQ(first_line("\nsecond"), "");
}

TEST(Xml, WriterTagsAndText) {
  using End = Writer::End;
  Writer pinned(Escaping::Pinned);
  pinned.tag("a", {{"k", "<&>"}}, End::OpenSpaced);
  pinned.tag("b", {}, End::EmptySpaced);
  pinned.cdata("x\ny");
  pinned.close("a");
  EXPECT_EQ(pinned.document(),
            "<a k=\"&#x3C;&#x26;&#x3E;\" ><b /><![CDATA[x]]>&#xA;<![CDATA[y]]></a>");
  Writer common(Escaping::Common);
  common.tag("a", {{"k", "<&>"}, {"l", "\n"}});
  common.tag("b", {}, End::Empty);
  common.text("1 < 2\n");
  common.close("a");
  EXPECT_EQ(common.document(), "<a k=\"&lt;&amp;&gt;\" l=\"&#xA;\"><b/>1 &lt; 2\n</a>");
}

}  // namespace
}  // namespace runner::xml
