#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>

#include "common/CaseFold.h"
#include "frame/HostSettings.h"
#include "frame/ModuleErrors.h"
#include "platform/RegKeySnapshot.h"
#include "platform/TextCodec.h"

#include <quorvex/frame/HostDefaults.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <pwd.h>
#include <unistd.h>

namespace {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The registry value that keeps each kind of temporary file, by kind.
constexpr const wchar_t* PreserveValues[] = {
    L"PreserveWFSTempFiles",     // TempFileWFS
    L"PreserveWMSTempFiles",     // TempFileWMS
    L"PreserveRoutingTempFiles", // TempFileRouting
    L"PreserveGeocodeTempFiles", // TempFileGeocode
};

// The defaults a host set for the process, by folded name.
class ProcessDefaults {
public:
  struct Values {
    std::map<std::wstring, DWORD> numbers;
    std::map<std::wstring, std::wstring> texts;
  };
  void SetNumber(std::wstring name, DWORD value) {
    std::lock_guard lock(m_mutex);
    m_values.numbers[std::move(name)] = value;
  }
  void SetText(std::wstring name, const wchar_t* value) {
    std::lock_guard lock(m_mutex);
    if (value)
      m_values.texts[std::move(name)] = value;
    else
      m_values.texts.erase(name);
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_values = {};
  }
  Values Copy() const {
    std::lock_guard lock(m_mutex);
    return m_values;
  }

private:
  mutable std::mutex m_mutex;
  Values m_values;
};

ProcessDefaults& TheDefaults() {
  static ProcessDefaults defaults;
  return defaults;
}

enum class Kind { Number, Text };

// The settings a host may give a default for, by folded name; nullopt for
// any other name.
std::optional<Kind> KindOf(const std::wstring& folded) {
  static const std::map<std::wstring, Kind> known = {
      {L"acceptcompression", Kind::Number},     {L"requestretries", Kind::Number},
      {L"retrymaxwait", Kind::Number},          {L"responsecachemaxmb", Kind::Number},
      {L"keepcookies", Kind::Number},           {L"tokenserviceallowhttp", Kind::Number},
      {L"batchmaxperhost", Kind::Number},       {L"connectionpool", Kind::Number},
      {L"connectionsperhost", Kind::Number},    {L"connectionsidlemax", Kind::Number},
      {L"connectionidleseconds", Kind::Number}, {L"responsecache", Kind::Text},
      {L"cacertificates", Kind::Text},          {L"kerberosdelegation", Kind::Number}};
  const auto it = known.find(folded);
  if (it == known.end()) return std::nullopt;
  return it->second;
}

// Each setting from the host's key as read once, else the process default,
// else the built-in value.
class SettingSources {
public:
  SettingSources() : m_defaults(TheDefaults().Copy()) {
    if (qx::HostRegistryRoot != nullptr)
      m_key =
          qx::platform::RegKeySnapshot::Load(qx::HostRegistryRoot, qx::HostRegistrySubkey.c_str());
  }

  // As RegQueryValueExW into a DWORD: a value of up to four bytes counts
  // whatever its type; a longer one does not fit and is not used.
  DWORD Number(const wchar_t* name, DWORD builtIn) const {
    if (const auto* value = m_key ? m_key->Find(name) : nullptr;
        value && value->bytes.size() <= sizeof(DWORD)) {
      DWORD number = 0;
      for (std::size_t i = value->bytes.size(); i-- > 0;)
        number = (number << 8) | static_cast<unsigned char>(value->bytes[i]);
      return number;
    }
    if (m_defaults.numbers.empty()) return builtIn;
    const auto it = m_defaults.numbers.find(qx::FoldedText(name));
    return it == m_defaults.numbers.end() ? builtIn : it->second;
  }

  // A REG_SZ value up to its first NUL; nullopt when neither the key nor the
  // defaults have it.
  std::optional<std::wstring> Text(const wchar_t* name) const {
    if (const auto* value = m_key ? m_key->Find(name) : nullptr; value && value->type == REG_SZ) {
      std::wstring text = qx::platform::FromUtf16Le(value->bytes);
      if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
      return text;
    }
    if (m_defaults.texts.empty()) return std::nullopt;
    const auto it = m_defaults.texts.find(qx::FoldedText(name));
    if (it == m_defaults.texts.end()) return std::nullopt;
    return it->second;
  }

  // The REG_SZ values of a subkey of the host's key, by name.
  std::vector<std::pair<std::wstring, std::wstring>> Texts(const wchar_t* subkey) const {
    std::vector<std::pair<std::wstring, std::wstring>> texts;
    if (qx::HostRegistryRoot == nullptr) return texts;
    std::vector<std::pair<std::wstring, const qx::platform::RegValue*>> values;
    std::optional<qx::platform::RegKeySnapshot> key;
    if (m_key) {
      values = m_key->SubkeyValues(subkey);
    } else {
      // The file may hold the subkey without a section of the host's key.
      const std::wstring path = qx::HostRegistrySubkey.empty()
                                    ? std::wstring(subkey)
                                    : qx::HostRegistrySubkey + L"\\" + subkey;
      key = qx::platform::RegKeySnapshot::Load(qx::HostRegistryRoot, path.c_str());
      if (key) values = key->Values();
    }
    for (const auto& [name, value] : values) {
      if (value->type != REG_SZ) continue;
      std::wstring text = qx::platform::FromUtf16Le(value->bytes);
      if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
      if (!name.empty() && !text.empty()) texts.emplace_back(name, std::move(text));
    }
    return texts;
  }

private:
  std::optional<qx::platform::RegKeySnapshot> m_key;
  ProcessDefaults::Values m_defaults;
};

// $XDG_CACHE_HOME when it is an absolute path, else the home folder's .cache.
std::wstring UserCacheFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* entry = getpwuid(geteuid());
      home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return qx::platform::FromUtf8(base + "/quorvex-webserviceutil");
}

} // namespace

namespace qx::settings {

TransportSettings ReadTransportSettings() {
  TransportSettings settings;
  try {
    const SettingSources sources;
    settings.acceptCompression = sources.Number(L"AcceptCompression", 0) != 0;
    settings.requestRetries = sources.Number(L"RequestRetries", 0);
    settings.retryMaxWait = std::chrono::seconds(sources.Number(L"RetryMaxWait", 10));
    settings.responseCacheMaxBytes = std::uint64_t{sources.Number(L"ResponseCacheMaxMB", 512)}
                                     << 20;
    settings.keepCookies = sources.Number(L"KeepCookies", 0) != 0;
    settings.tokenServiceAllowHttp = sources.Number(L"TokenServiceAllowHttp", 0) != 0;
    settings.batchMaxPerHost = sources.Number(L"BatchMaxPerHost", 0);
    settings.connectionPool = sources.Number(L"ConnectionPool", 1) != 0;
    settings.connectionsPerHost = std::max<DWORD>(sources.Number(L"ConnectionsPerHost", 6), 1);
    settings.connectionsIdleMax = sources.Number(L"ConnectionsIdleMax", 64);
    settings.connectionIdle = std::chrono::seconds(sources.Number(L"ConnectionIdleSeconds", 60));
    if (auto folder = sources.Text(L"ResponseCache")) {
      settings.responseCacheFolder = qx::FoldedText(folder->c_str()) == kUserCacheWord
                                         ? UserCacheFolder()
                                         : std::move(*folder);
    }
    if (auto authorities = sources.Text(L"CACertificates"))
      settings.caCertificates = std::move(*authorities);
    settings.clientCertificates = sources.Texts(L"ClientCertificates");
    settings.kerberosDelegation = sources.Number(L"KerberosDelegation", 0);
  } catch (...) {
    // What could not be read stays off.
  }
  return settings;
}

} // namespace qx::settings

namespace {

// Hands the folded name to `set` when it names a setting of `kind`: 1, or 0
// with nothing changed.
template <class Set> int SetKnownDefault(const wchar_t* name, Kind kind, Set set) {
  try {
    if (!name) return 0;
    std::wstring folded = qx::FoldedText(name);
    if (KindOf(folded) != kind) return 0;
    set(std::move(folded));
    return 1;
  } catch (...) {
    return 0;
  }
}

} // namespace

int QXSetHostDefaultNumber(const wchar_t* name, uint32_t value) {
  return SetKnownDefault(name, Kind::Number, [&](std::wstring folded) {
    TheDefaults().SetNumber(std::move(folded), value);
  });
}

int QXSetHostDefaultText(const wchar_t* name, const wchar_t* value) {
  return SetKnownDefault(name, Kind::Text, [&](std::wstring folded) {
    TheDefaults().SetText(std::move(folded), value);
  });
}

void QXResetHostDefaults(void) {
  try {
    TheDefaults().Reset();
  } catch (...) {
  }
}

bool KeepTempFiles(tagTypeTempFile kind) {
  try {
    const auto index = static_cast<int>(kind);
    if (index < 0 || index > 3) return false;
    if (qx::HostRegistryRoot == nullptr) return false;

    HKEY opened = nullptr;
    if (RegOpenKeyExW(qx::HostRegistryRoot, qx::HostRegistrySubkey.c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
      return false;
    const KeyPtr key(opened);

    // Whatever type the value has, its first four bytes count.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(key.get(), PreserveValues[index], nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&value), &size);
    return status == ERROR_SUCCESS && value != 0;
  } catch (...) {
    return false;
  }
}

void SetZelRegKey(HKEY root, const wchar_t* subkey) {
  try {
    qx::HostRegistryRoot = root;
    if (subkey != nullptr) qx::HostRegistrySubkey += subkey;
  } catch (...) {
  }
}
