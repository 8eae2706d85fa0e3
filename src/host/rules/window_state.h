#pragma once

// The window-state record: what the host remembers of each window between runs,
// its file format, and where a remembered window may be placed.

#include <cstddef>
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

// The decoration a window manager puts around a window's inner area, in the
// same logical pixels as the window's sizes.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

// How a window opens: its minimum and first inner size, and where its frame's
// top-left corner goes (nothing: where the window manager puts it).
struct WindowFit {
  Size min_size;
  Size size;
  std::optional<Point> position;
  bool operator==(const WindowFit&) const = default;
};

// Makes a window of inner size `size` (at least `min_size`), framed by `frame`,
// fit the work areas of the connected monitors (their areas less panels and
// docks). The monitor it opens on is the one its frame overlaps most at
// `position` (the nearest when it overlaps none), or `preferred` when it has
// no position. The minimum and the size shrink to that monitor's work area
// where they exceed it. A window that lies wholly within the work areas (across
// two monitors, say) stays as it is; any other is moved fully inside its
// monitor's work area. Without monitors nothing changes.
WindowFit fit_to_monitors(Size min_size, Size size, std::optional<Point> position,
                          const FrameExtents& frame, std::span<const Rect> work_areas,
                          std::size_t preferred);

}  // namespace kx::host
