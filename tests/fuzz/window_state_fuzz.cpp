// The window-state file as the host reads it at start. What it reads must come
// back unchanged from the text it would write, and a remembered window is
// placed where it overlaps a monitor enough to be seen and grabbed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/window_state.h"

namespace {

using kx::host::Rect;

long overlap(int a, int a_len, int b, int b_len) {
  return std::max(0L, std::min(long(a) + a_len, long(b) + b_len) - std::max(long(a), long(b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = kx::host::parse_window_state(text);
  const std::string written = kx::host::serialize_window_state(record);
  KX_FUZZ_CHECK(kx::host::parse_window_state(written) == record);

  // One monitor; two side by side at a negative origin, of different heights.
  static const Rect one[] = {{0, 0, 1920, 1080}};
  static const Rect two[] = {{-1280, 0, 1280, 1024}, {0, -200, 2560, 1440}};
  for (const auto& [label, g] : record) {
    if (!g.size || !g.position) continue;
    const Rect window{g.position->x, g.position->y, g.size->width, g.size->height};
    for (std::span<const Rect> monitors :
         {std::span<const Rect>(one), std::span<const Rect>(two)}) {
      const auto at = kx::host::place_on_monitors(window, monitors);
      const bool seen = std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
        return overlap(at.x, window.width, m.x, m.width) >= std::min(window.width, 48) &&
               overlap(at.y, window.height, m.y, m.height) >= std::min(window.height, 48);
      });
      KX_FUZZ_CHECK(seen);
    }
  }
  return 0;
}
