#include "host/rules/gl_driver.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(GlDriver, MesasOwnRasterisersAreSoftware) {
  for (const char* name : {"swrast", "kms_swrast", "llvmpipe", "softpipe"}) {
    EXPECT_TRUE(is_software_gl_driver(name)) << name;
  }
}

TEST(GlDriver, GraphicsCardDriversAndUnknownNamesAreNot) {
  for (const char* name :
       {"iris", "i965", "radeonsi", "nouveau", "virtio_gpu", "zink", "", "SWRAST", "swrast2"}) {
    EXPECT_FALSE(is_software_gl_driver(name)) << name;
  }
}

TEST(GlDriver, RenderNodesAreTheRenderDevices) {
  EXPECT_TRUE(is_render_node("renderD128"));
  EXPECT_TRUE(is_render_node("renderD129"));
  for (const char* name : {"card0", "card1", "by-path", "controlD64", ""}) {
    EXPECT_FALSE(is_render_node(name)) << name;
  }
}

}  // namespace
}  // namespace kx::host
