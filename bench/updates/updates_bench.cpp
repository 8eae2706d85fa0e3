// Downloads a package with the updater's own client, verifies it, and reports
// peak memory against the package size and the verification speed of both
// minisign forms. Driven by run.sh, which serves the package on loopback.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "updates/curl_http_client.h"
#include "updates/download.h"
#include "updates/minisign.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double max_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL PUBKEY_B64_FILE SIG_ED_B64_FILE SIG_LEGACY_B64_FILE\n",
                 argv[0]);
    return 2;
  }
  using clock = std::chrono::steady_clock;
  using kx::updates::SignatureAlgorithm;
  const std::string pubkey = slurp(argv[2]);
  const std::string sig_prehashed = slurp(argv[3]);
  const std::string sig_legacy = slurp(argv[4]);

  const double baseline = max_rss_mib();
  kx::updates::UpdateOffer offer;
  offer.version = "0.2.0";
  offer.download_url = argv[1];
  offer.pubkey = pubkey;
  offer.signature = sig_prehashed;

  kx::updates::CurlHttpClient http;
  auto start = clock::now();
  auto package = kx::updates::download_update(offer, http);
  double seconds = std::chrono::duration<double>(clock::now() - start).count();
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.error().c_str());
    return 1;
  }
  const double size_mib = static_cast<double>(package->size()) / (1024.0 * 1024.0);
  const double peak = max_rss_mib();
  std::printf("package: %.1f MiB, downloaded and verified (ED) in %.2f s\n", size_mib, seconds);
  std::printf("max RSS: %.1f MiB before, %.1f MiB after (%.2f x package size; %.1f MiB above it)\n",
              baseline, peak, peak / size_mib, peak - size_mib);

  struct Form {
    const char* name;
    const std::string* signature;
  };
  for (const Form& form : {Form{"ED (BLAKE2b-512 prehash)", &sig_prehashed},
                           Form{"Ed (legacy, whole message)", &sig_legacy}}) {
    constexpr int kRounds = 3;
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
      auto t0 = clock::now();
      auto ok = kx::updates::verify_package(*package, *form.signature, pubkey, {"0.2.0", false});
      double s = std::chrono::duration<double>(clock::now() - t0).count();
      if (!ok) {
        std::fprintf(stderr, "%s: verification failed: %s\n", form.name, ok.error().c_str());
        return 1;
      }
      best = std::min(best, s);
    }
    std::printf("verify %-28s %8.1f MB/s (best of 3: %.3f s)\n", form.name,
                static_cast<double>(package->size()) / 1e6 / best, best);
  }
  std::printf("max RSS at the end: %.1f MiB\n", max_rss_mib());
  return 0;
}
