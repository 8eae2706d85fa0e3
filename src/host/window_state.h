#pragma once

// The window-state record: what the host remembers of each window between runs,
// its file format, and where a remembered window may be placed.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace kx::host {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// One window's remembered state. Size and position are the window's normal
// geometry: taken only while it is neither maximised, minimised nor full screen.
struct WindowGeometry {
  std::optional<Size> size;
  std::optional<Point> position;
  bool maximized = false;
  bool fullscreen = false;
  bool operator==(const WindowGeometry&) const = default;
};

// Window label to its state.
using WindowStateRecord = std::map<std::string, WindowGeometry, std::less<>>;

// The file's text, e.g. {"main":{"width":1360,"height":860,"x":40,"y":30,
// "maximized":false,"fullscreen":false}}. Text that is not such an object reads
// as an empty record; an entry with a value of the wrong type or out of range
// is left out.
WindowStateRecord parse_window_state(std::string_view text);
std::string serialize_window_state(const WindowStateRecord& record);

// The part of `g` that `remember` keeps.
WindowGeometry remembered(const WindowGeometry& g, const WindowStateSet& remember);

// Where to put a window remembered at `window` so that it can be seen and
// grabbed: unchanged when enough of it overlaps a monitor, else moved onto the
// nearest monitor (fully inside it when it fits, else at its top-left corner).
// Without monitors the position is kept.
Point place_on_monitors(const Rect& window, std::span<const Rect> monitors);

}  // namespace kx::host
