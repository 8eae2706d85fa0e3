/*
 * Unpacks a ZIP archive through the generic unpack_archive, using the ZIP format and the caller's
 * limits. From the result it keeps only each file's path, in the order unpack_archive returned
 * them.
 */
#include "updates/windows/zip_extract.h"

#include "updates/archive_unpack.h"

namespace kx::updates::windows {

Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> archive,
                                                       const std::filesystem::path& folder,
                                                       const ArchiveLimits& limits) {
  UnpackRules rules;
  rules.format = ArchiveFormat::Zip;
  rules.limits = limits;
  auto unpacked = unpack_archive(archive, folder, rules);
  if (!unpacked) return fail(unpacked.error());
  std::vector<std::filesystem::path> files;
  files.reserve(unpacked->size());
  for (auto& file : *unpacked) files.push_back(std::move(file.path));
  return files;
}

}  // namespace kx::updates::windows
