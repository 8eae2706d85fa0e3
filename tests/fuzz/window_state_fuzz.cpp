// The window-state file as the host reads it at start. What it reads must come
// back unchanged from the text it would write, and a remembered window is
// fitted so that it overlaps a monitor enough to be seen and grabbed, no
// larger than the largest work area, and wholly inside one when it was moved.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/rules/window_state.h"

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
  static const kx::host::FrameExtents frame{.left = 1, .right = 1, .top = 30, .bottom = 1};
  static const kx::host::Size minimum{1100, 700};
  for (const auto& [label, g] : record) {
    if (!g.size || !g.position) continue;
    for (std::span<const Rect> monitors :
         {std::span<const Rect>(one), std::span<const Rect>(two)}) {
      const auto fit = kx::host::fit_to_monitors(minimum, *g.size, g.position, frame, monitors, 0);
      KX_FUZZ_CHECK(fit.position.has_value());
      const Rect outer{fit.position->x, fit.position->y, fit.size.width + frame.left + frame.right,
                       fit.size.height + frame.top + frame.bottom};
      const auto inside = [&](const Rect& m) {
        return outer.x >= m.x && outer.y >= m.y &&
               long(outer.x) + outer.width <= long(m.x) + m.width &&
               long(outer.y) + outer.height <= long(m.y) + m.height;
      };
      const bool seen = std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
        return overlap(outer.x, outer.width, m.x, m.width) >= std::min(outer.width, 48) &&
               overlap(outer.y, outer.height, m.y, m.height) >= std::min(outer.height, 48);
      });
      KX_FUZZ_CHECK(seen);
      KX_FUZZ_CHECK(fit.min_size.width <= fit.size.width && fit.min_size.height <= fit.size.height);
      if (*fit.position != *g.position) {
        KX_FUZZ_CHECK(std::any_of(monitors.begin(), monitors.end(), inside));
      }
    }
  }
  return 0;
}
