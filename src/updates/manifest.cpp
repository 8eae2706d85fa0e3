/*
 * Validates parsed JSON as an update manifest and picks the package for the running platform.
 * read_manifest refuses duplicated members. It then reads the version or its alias name, and the
 * optional notes and pub_date. Last it reads either the static form's per-platform map or the
 * dynamic form's top-level url and signature, and keeps only one of the two forms. choose_package
 * reads whichever form was kept. Each failure returns a text naming the member at fault.
 */
#include "updates/manifest.h"

#include "updates/rfc3339.h"
#include "url/url.h"

namespace kx::updates {
namespace {

using nlohmann::json;

// Optional members accept null as "not given".
const json* optional_member(const json& object, const char* name) {
  auto it = object.find(name);
  // A member set to JSON null counts as absent, so "notes": null reads like no notes at all.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

Result<std::optional<std::string>> optional_text(const json& object, const char* name) {
  const json* m = optional_member(object, name);
  if (!m) return std::optional<std::string>{};
  if (!m->is_string()) return fail(std::string("manifest member ") + name + " is not a text");
  return std::optional<std::string>(m->get<std::string>());
}

// Reads `url` and `signature` of a package; `where` names it in error texts.
Result<PackageRef> read_package(const json& object, const std::string& where) {
  auto url_text = optional_text(object, "url");
  if (!url_text) return fail(url_text.error());
  auto signature = optional_text(object, "signature");
  if (!signature) return fail(signature.error());
  // Both members are type-checked before either is required, so a url that is not a text is
  // reported even when the signature is missing.
  if (!*url_text) return fail(where + " has no url");
  if (!*signature) return fail(where + " has no signature");
  auto parsed = url::parse(**url_text);
  if (!parsed) return fail(where + " has a url that is not a URL: " + **url_text);
  // The URL is stored as the parsed URL's href(), not as the text the manifest gave.
  return PackageRef{parsed->href(), std::move(**signature)};
}

}  // namespace

Result<Manifest> read_manifest(StrictJson parsed) {
  if (parsed.duplicate_member) {
    return fail("the manifest gives the member " + *parsed.duplicate_member + " twice");
  }
  const json& m = parsed.value;
  if (!m.is_object()) return fail("the manifest is not a JSON object");

  Manifest manifest;
  const json* version = optional_member(m, "version");
  const json* name = optional_member(m, "name");
  // Giving both is refused rather than letting one of them win.
  if (version && name) return fail("the manifest gives both version and its alias name");
  if (!version) version = name;
  if (!version) return fail("the manifest has no version");
  if (!version->is_string()) return fail("the manifest version is not a text");
  const auto& version_text = version->get_ref<const std::string&>();
  // A leading "v" is dropped before parsing, so "v1.2.3" reads as 1.2.3.
  auto semver = parse_semver(strip_leading_v(version_text));
  if (!semver) return fail("the manifest version is not a semantic version: " + version_text);
  manifest.version = std::move(*semver);

  auto notes = optional_text(m, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_text(m, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
    return fail("the manifest pub_date is not an RFC 3339 date-time: " + **pub_date);
  }
  manifest.pub_date = std::move(*pub_date);

  // When platforms is present, top-level url and signature are never read.
  if (const json* platforms = optional_member(m, "platforms")) {
    if (!platforms->is_object()) return fail("the manifest platforms is not an object");
    // The map is created before the loop, so an empty platforms object still selects the static
    // form, which then matches no platform in choose_package.
    manifest.platforms.emplace();
    for (const auto& [key, entry] : platforms->items()) {
      std::string where = "platform entry " + key;
      if (!entry.is_object()) return fail(where + " is not an object");
      auto package = read_package(entry, where);
      if (!package) return fail(package.error());
      manifest.platforms->emplace(key, std::move(*package));
    }
  } else {
    auto package = read_package(m, "the manifest");
    if (!package) return fail(package.error());
    manifest.package = std::move(*package);
  }

  return manifest;
}

Result<PackageRef> choose_package(const Manifest& manifest, const UpdaterIdentity& identity) {
  if (!manifest.platforms) {
    if (!manifest.package) return fail("the manifest names no package");
    return *manifest.package;
  }
  auto keys = platform_keys(identity);
  for (const auto& key : keys) {
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
  }
  // The error names the last key of platform_keys.
  return fail("the manifest has no package for platform " + keys.back());
}

}  // namespace kx::updates
