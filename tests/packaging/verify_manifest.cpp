// Reads an update manifest the way the shell does and verifies one platform's
// package against its signature:
//   kx-verify-manifest MANIFEST PLATFORM_KEY PACKAGE PUBKEY_BASE64
// Prints the offered version and exits 0 when the manifest is valid and the
// package verifies (with the version bound in the signature, as the product
// requires); prints the reason and exits 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/strict_json.h"

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kx::updates;
  if (argc != 5) return refuse("usage: kx-verify-manifest MANIFEST PLATFORM_KEY PACKAGE PUBKEY");
  auto json = parse_json_tracking_duplicates(read_file(argv[1]));
  if (!json) return refuse(json.error());
  auto manifest = read_manifest(std::move(*json));
  if (!manifest) return refuse(manifest.error());
  if (!manifest->platforms) return refuse("the manifest has no platforms");
  auto entry = manifest->platforms->find(argv[2]);
  if (entry == manifest->platforms->end()) return refuse("no package for this platform");
  const std::string package = read_file(argv[3]);
  const std::vector<std::uint8_t> bytes(package.begin(), package.end());
  const std::string version = manifest->version.to_string();
  auto verified = verify_package(bytes, entry->second.signature, argv[4],
                                 {.offered_version = version, .require_signed_version = true});
  if (!verified) return refuse(verified.error());
  std::printf("%s %s\n", version.c_str(), entry->second.url.c_str());
  return 0;
}
