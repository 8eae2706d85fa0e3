#pragma once

// The two scripts the shell runs in the main window's top-level document to
// speak to the web application. Each asks the page, when the script runs,
// whether it listens (window.__kxDesktopBridge) and either raises a page event
// or does the plain thing itself. Values go in as JSON string literals, which
// are also valid script string literals, so the page receives the same text.
//
// Both first check, in the page as they run, that the document is the
// application's or a built-in page's (location.origin): a deep link, a
// notification's path or a command never reaches a document of anybody else,
// even one that got into the window, and there is no moment between a check and
// the delivery for the document to change in.

#include <string>
#include <string_view>

namespace kx::shell {

// `text` in double quotation marks with only what JSON requires escaped: the
// quotation mark, the backslash and U+0000 to U+001F. Bytes that are not UTF-8
// become U+FFFD.
std::string json_string_literal(std::string_view text);

// Raises kx:desktop-command with `command` as detail; without the bridge flag
// runs `fallback` (page script, inserted unchanged; may be empty) instead. The
// fallback sits inside a block on one line, so it must not end in a // comment.
// `origin_text` is the base URL's origin text. In a document of another origin
// it does nothing.
std::string page_command_script(std::string_view origin_text, std::string_view command,
                                std::string_view fallback);

// Raises kx:desktop-open with `path` as detail; without the bridge flag
// navigates to `origin_text` followed directly by `path`. `path` is the
// accepted path from check_in_app_path, `origin_text` the base URL's origin text.
// In a document of another origin it does nothing.
std::string in_app_open_script(std::string_view origin_text, std::string_view path);

}  // namespace kx::shell
