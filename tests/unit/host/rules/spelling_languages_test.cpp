#include "host/rules/spelling_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kx::host {
namespace {

using Names = std::vector<std::string_view>;
using Languages = std::vector<std::string>;

TEST(SpellingLanguages, DutchFirstThenTheUsersOwn) {
  const struct {
    Names locale;
    Languages expected;
  } cases[] = {
      // What GLib lists for LANG=en_GB.UTF-8: the bare language is covered.
      {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"nl_NL", "en_GB"}},
      // A Dutch user, in the Netherlands or in Belgium.
      {{"nl_NL.UTF-8", "nl_NL", "nl.UTF-8", "nl", "C"}, {"nl_NL"}},
      {{"nl_BE.UTF-8", "nl_BE", "nl", "C"}, {"nl_NL", "nl_BE"}},
      // LANGUAGE with several languages keeps their order.
      {{"de_DE", "de", "fr_FR", "fr", "en", "C"}, {"nl_NL", "de_DE", "fr_FR", "en"}},
      // Modifiers, codesets and both together.
      {{"sr_RS@latin", "ca_ES.UTF-8@valencia", "sr"}, {"nl_NL", "sr_RS", "ca_ES"}},
      // Three-letter languages exist ("fil", "ast").
      {{"fil_PH", "ast"}, {"nl_NL", "fil_PH", "ast"}},
      // Nothing to add, or nothing that names a dictionary.
      {{"C"}, {"nl_NL"}},
      {{"POSIX", "C.UTF-8", ""}, {"nl_NL"}},
      {{}, {"nl_NL"}},
      {{"EN_us", "e", "english", "en_USA", "en-US", "../../etc/x", "en_U1", "en_"}, {"nl_NL"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_languages(c.locale), c.expected)
        << (c.locale.empty() ? "" : c.locale.front());
  }
}

}  // namespace
}  // namespace kx::host
