#include "host/rules/notification_markup.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(NotificationMarkup, EscapedBodiesShowExactlyTheText) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      // What a hostile page sends to a server that renders markup.
      {R"(<a href="x">klik</a>)", "&lt;a href=&quot;x&quot;&gt;klik&lt;/a&gt;"},
      {R"(<img src="file:///etc/passwd">)", "&lt;img src=&quot;file:///etc/passwd&quot;&gt;"},
      {"<b onclick='x'>", "&lt;b onclick=&#39;x&#39;&gt;"},
      // An entity the page wrote must show as written, not as what it stands for.
      {"&lt;b&gt; &amp; &#60;", "&amp;lt;b&amp;gt; &amp;amp; &amp;#60;"},
      // Everything else passes as it is: letters, line feeds, UTF-8.
      {"Aangifte 2024\nklaar – €12", "Aangifte 2024\nklaar – €12"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_markup(c.text), c.escaped) << c.text;
    EXPECT_EQ(body_for_server(c.text, BodyFormat::Markup), c.escaped) << c.text;
    // A server that reads text gets it unchanged.
    EXPECT_EQ(body_for_server(c.text, BodyFormat::Text), c.text) << c.text;
    // One that did not say is taken to render markup.
    EXPECT_EQ(body_for_server(c.text, BodyFormat::Unknown), c.escaped) << c.text;
  }
}

TEST(NotificationMarkup, CapabilitiesThatMeanTheBodyIsMarkup) {
  using Caps = std::vector<std::string>;
  struct Case {
    Caps capabilities;
    BodyFormat format;
  };
  const Case cases[] = {
      {{"actions", "body", "body-markup", "persistence"}, BodyFormat::Markup},
      {{"body-markup"}, BodyFormat::Markup},
      // Links and images are written as markup tags: a server showing them parses markup.
      {{"body", "body-hyperlinks"}, BodyFormat::Markup},
      {{"body", "body-images"}, BodyFormat::Markup},
      {{"actions", "body"}, BodyFormat::Text},
      {{}, BodyFormat::Text},
      // Names are compared exactly.
      {{"Body-Markup", "body-markup ", "markup", "icon-static"}, BodyFormat::Text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body_format_of(c.capabilities), c.format) << ::testing::PrintToString(c.capabilities);
  }
}

}  // namespace
}  // namespace kx::host
