#pragma once

// The file that keeps the cookies that outlive the process (a sign-in's
// "remember me"), so a user stays signed in across quitting, an update's
// restart and a crash of the engine's network process (web_context.cpp hands
// it to the engine). Session cookies stay in memory and end with the process,
// as in a browser.

#include <string>

#include "common/result.h"

namespace kx::host::gtk {

// The file's name inside the application's data folder. Fixed, with the
// engine's SQLite format: every later version reads what an earlier wrote.
inline constexpr char kCookieFileName[] = "cookies.sqlite";

// Makes `folder` (and its parents) if missing and leaves it a folder of this
// user's with mode 0700, and in it the cookie file, a regular file of this
// user's with mode 0600, created empty when missing (SQLite takes an empty
// file for an empty database). Nothing that another hand put there is
// followed or kept: a symbolic link or a foreign file of the cookie file's
// name (or of the names of its journals) is removed, and a folder that is a
// link is refused. Returns the file's path.
Result<std::string> prepare_cookie_file(const std::string& folder);

}  // namespace kx::host::gtk
