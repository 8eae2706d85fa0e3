#pragma once

// What a notification's body looks like to the notification server.
//
// Servers that advertise the "body-markup" capability read the body as
// markup: a page's "<a href=...>" becomes a link, "<img src=file:...>" shows a
// local file. The shell shows text, so for those servers the body is escaped
// and shows exactly what the page sent; other servers get it unchanged. The
// summary (title) is plain text for every server and is never escaped.

#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

// How a server reads notification bodies.
enum class BodyFormat {
  Unknown,  // the server did not say (its capabilities could not be read)
  Markup,   // it advertises "body-markup"
  Text,     // it does not
};

// From the server's answer to GetCapabilities: markup for "body-markup", and
// for "body-hyperlinks" and "body-images", which are markup tags too.
BodyFormat body_format_of(const std::vector<std::string>& capabilities);

// `text` as markup that shows exactly `text`: & < > ' " as entities, the way
// GLib's g_markup_escape_text() writes them.
std::string escape_markup(std::string_view text);

// The body to send a server that reads bodies as `format`. A server that did
// not say gets the escaped text: at worst it shows an entity, where the
// unescaped text could show a link or a file.
std::string body_for_server(std::string_view body, BodyFormat format);

}  // namespace kx::host
