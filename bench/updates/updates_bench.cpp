// Peak memory of one update as the product runs it: the check against the
// update server, the download of the offered bundle and its verification, all
// with the updater's own client, then the install in place over a bundle
// installed in a scratch folder. Prints the peak next to the target of 1.1 x
// the package plus 20 MB, and the verification speed of both minisign forms.
// Driven by run.sh, which builds and signs the bundle and serves it on
// loopback; one run per process, since the peak is the process's.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "updates/curl_http_client.h"
#include "updates/download.h"
#include "updates/install.h"
#include "updates/minisign.h"
#include "updates/update_check.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process's resident high-water mark, in MB (10^6 bytes, as the target).
double peak_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0 / 1e6;
  }
  return -1;
}

double max_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // ru_maxrss is in KiB
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: %s ENDPOINT PUBKEY_B64_FILE INSTALLED_EXECUTABLE [SIG_LEGACY_B64_FILE]\n",
                 argv[0]);
    return 2;
  }
  namespace u = kx::updates;
  const std::string pubkey = slurp(argv[2]);

  // The product's rules, with the loopback server's self-signed certificate.
  auto endpoint = kx::url::parse(argv[1]);
  if (!endpoint) {
    std::fprintf(stderr, "endpoint: %s\n", endpoint.error().c_str());
    return 1;
  }
  u::UpdaterConfig config{.endpoints = {std::move(*endpoint)}, .pubkey = pubkey};
  config.transfer.accept_invalid_certs = true;
  config.transfer.accept_invalid_hostnames = true;
  u::UpdaterIdentity identity{*u::parse_semver("0.1.1"), "linux", "x86_64", "bundle"};
  auto updater = u::Updater::create(std::move(config), std::move(identity));
  if (!updater) {
    std::fprintf(stderr, "updater: %s\n", updater.error().c_str());
    return 1;
  }

  const double baseline = peak_mb();
  u::CurlHttpClient http;
  const auto start = clock_type::now();
  auto offer = u::check_for_update(*updater, http);
  if (!offer || !*offer) {
    std::fprintf(stderr, "check: %s\n", offer ? "no update offered" : offer.error().c_str());
    return 1;
  }
  auto package = u::download_update(**offer, http, std::filesystem::temp_directory_path());
  if (!package) {
    std::fprintf(stderr, "download: %s\n", package.error().c_str());
    return 1;
  }
  const double fetched = seconds_since(start);
  const auto install_start = clock_type::now();
  u::InstallHooks hooks;
  hooks.package_kind = "bundle";
  hooks.executable = argv[3];
  auto installed = u::install_update(**offer, package->bytes(), hooks);  // verifies once more
  if (!installed) {
    std::fprintf(stderr, "install: %s\n", installed.error().c_str());
    return 1;
  }
  const double install_time = seconds_since(install_start);

  const double size = static_cast<double>(package->bytes().size()) / 1e6;
  const double peak = peak_mb();
  const double target = 1.1 * size + 20;
  std::printf(
      "package %s: %.1f MB, checked, downloaded and verified in %.2f s, installed in %.2f s\n",
      (*offer)->download_url.c_str(), size, fetched, install_time);
  std::printf("peak memory (VmHWM): %.1f MB (%.1f MB before the check; maxrss %.1f MB)\n", peak,
              baseline, max_rss_mb());
  std::printf("target 1.1 x package + 20 MB = %.1f MB: %s (%.2f x package)\n", target,
              peak <= target ? "within" : "OVER", peak / size);

  if (argc == 5) {
    const std::string legacy = slurp(argv[4]);
    struct Form {
      const char* name;
      const std::string* signature;
    };
    for (const Form& form : {Form{"ED (BLAKE2b-512 prehash)", &(*offer)->signature},
                             Form{"Ed (legacy, whole message)", &legacy}}) {
      double best = 1e9;
      for (int i = 0; i < 3; ++i) {
        const auto t0 = clock_type::now();
        auto ok =
            u::verify_package(package->bytes(), *form.signature, pubkey, {(*offer)->version, true});
        if (!ok) {
          std::fprintf(stderr, "%s: verification failed: %s\n", form.name, ok.error().c_str());
          return 1;
        }
        best = std::min(best, seconds_since(t0));
      }
      std::printf("verify %-28s %8.1f MB/s (best of 3: %.3f s)\n", form.name, size / best, best);
    }
  }
  return peak <= target ? 0 : 3;
}
