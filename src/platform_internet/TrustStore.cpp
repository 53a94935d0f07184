#include "TrustStore.h"

#include "CurlHandles.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <unistd.h>

namespace qx::inet {
namespace {

// The system's store is read again after this long.
constexpr auto kReload = std::chrono::hours(1);

struct CurlDefaults {
  std::string caFile, caPath;
};

const CurlDefaults& Defaults() {
  static const CurlDefaults defaults = [] {
    CurlDefaults found;
    EnsureCurlReady();
    if (const EasyHandle easy(curl_easy_init()); easy) {
      char* text = nullptr;
      if (curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &text) == CURLE_OK && text)
        found.caFile = text;
      text = nullptr;
      if (curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &text) == CURLE_OK && text)
        found.caPath = text;
    }
    return found;
  }();
  return defaults;
}

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The trust anchors and flags libcurl's own store has, and OpenSSL's defaults.
X509StorePtr LoadStore() {
  X509StorePtr store(X509_STORE_new());
  if (!store) return nullptr;
  const CurlDefaults& curl = Defaults();
  if (!curl.caFile.empty() || !curl.caPath.empty())
    X509_STORE_load_locations(store.get(), curl.caFile.empty() ? nullptr : curl.caFile.c_str(),
                              curl.caPath.empty() ? nullptr : curl.caPath.c_str());
  X509_STORE_set_default_paths(store.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

// The store and what decided it; the store itself is loaded only when a
// connection needs it, so that plain HTTP never pays for it.
struct StoreState {
  std::mutex mutex;
  X509StorePtr store;
  std::optional<std::string> file, dir;
  std::chrono::steady_clock::time_point loaded;
  std::uint64_t generation = 0;

  // Under the lock: drops the store when the variables changed or it is old.
  void Check() {
    auto nowFile = Env(X509_get_default_cert_file_env());
    auto nowDir = Env(X509_get_default_cert_dir_env());
    const auto now = std::chrono::steady_clock::now();
    if (generation == 0 || nowFile != file || nowDir != dir || now - loaded >= kReload) {
      store.reset();
      file = std::move(nowFile);
      dir = std::move(nowDir);
      loaded = now;
      ++generation;
    }
  }
};

StoreState& State() {
  static auto* state = new StoreState;
  return *state;
}

} // namespace

std::uint64_t TrustStoreGeneration() {
  StoreState& state = State();
  const std::lock_guard lock(state.mutex);
  state.Check();
  return state.generation;
}

TrustStore CurrentTrustStore() {
  StoreState& state = State();
  const std::lock_guard lock(state.mutex);
  state.Check();
  if (!state.store) state.store = LoadStore();
  if (!state.store || X509_STORE_up_ref(state.store.get()) != 1) return {};
  return {X509StorePtr(state.store.get()), state.generation};
}

bool CurlCaFileReadable() {
  static const bool readable = [] {
    const std::string& file = Defaults().caFile;
    return !file.empty() && access(file.c_str(), R_OK) == 0;
  }();
  return readable;
}

} // namespace qx::inet
