#include "TrustStore.h"

#include "CurlHandles.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/err.h>

#include <sys/stat.h>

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

// Each path once: the default bundle is often also libcurl's, under
// another name (a link).
class DistinctPaths {
public:
  bool Add(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    for (const auto& [dev, ino] : m_seen)
      if (dev == st.st_dev && ino == st.st_ino) return false;
    m_seen.emplace_back(st.st_dev, st.st_ino);
    return true;
  }

private:
  std::vector<std::pair<dev_t, ino_t>> m_seen;
};

// Where the system's trust anchors are: SSL_CERT_FILE and SSL_CERT_DIR where
// set, as OpenSSL and the curl tool read them, else OpenSSL's default bundle
// and folder with libcurl's. Folders are looked up by subject hash when a
// chain needs them, so only bundles are read whole, each once.
struct TrustLocations {
  std::vector<std::string> files, folders;
};

TrustLocations Locations() {
  const CurlDefaults& curl = Defaults();
  TrustLocations where;
  DistinctPaths files;
  if (const char* file = std::getenv(X509_get_default_cert_file_env())) {
    if (files.Add(file)) where.files.emplace_back(file);
  } else {
    for (const std::string& file : {std::string(X509_get_default_cert_file()), curl.caFile})
      if (files.Add(file)) where.files.push_back(file);
  }
  if (const char* dirs = std::getenv(X509_get_default_cert_dir_env())) {
    where.folders.emplace_back(dirs); // may be a list; the lookup splits it
  } else {
    DistinctPaths folders;
    for (const std::string& dir : {std::string(X509_get_default_cert_dir()), curl.caPath})
      if (folders.Add(dir)) where.folders.push_back(dir);
  }
  return where;
}

void AddFolders(X509_STORE* store, const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  if (X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
    for (const std::string& dir : folders)
      X509_LOOKUP_add_dir(lookup, dir.c_str(), X509_FILETYPE_PEM);
}

X509StorePtr LoadStore() {
  X509StorePtr store(X509_STORE_new());
  if (!store) return nullptr;
  const TrustLocations where = Locations();
  for (const std::string& file : where.files)
    X509_STORE_load_file(store.get(), file.c_str());
  AddFolders(store.get(), where.folders);
  // A bundle or folder that is missing or holds something else leaves the
  // store as it is; no such error may show up as the failure of a later call.
  ERR_clear_error();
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

void AddTrustFolders(X509_STORE* store) {
  AddFolders(store, Locations().folders);
  ERR_clear_error();
}

} // namespace qx::inet
