/*
 * Implements the server list as an XML document kept in memory and written back by Save. The
 * constructor loads the file, or starts a fresh root when the file is missing, empty or fails to
 * load, and registers the password ciphers by method number. Records made by the Create methods
 * are copies outside the document; each Add method funnels into AddServer, which rejects a URL and
 * user ID pair already present and appends a new entry. GetFirstServer and GetNextServer walk the
 * entries through iteration_, which adding or removing a server ends first.
 */
#include "servers/WebServerListImpl.h"

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"
#include "servers/ServerListNames.h"
#include "servers/ServerListPassPhrase.h"
#include "servers/WebServerInfoImpl.h"

#include "common/Utf8.h"

#include <quorvex/utility/Tovek.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace names = qx::names;
using qx::NodeListPtr;
using qx::NodePtr;
using qx::TextOrEmpty;

WebServerList::~WebServerList() = default;

// Any exception from the constructor, whether a rejected file or a failed allocation, becomes
// null; a list that is returned is freed with Release.
WebServerList* WebServerList::Create(const wchar_t* fileName, const wchar_t* rootName,
                                     bool geocodeFields, bool wfsFields) {
  try {
    return new WebServerListImpl(fileName, rootName, geocodeFields, wfsFields);
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::size_t ErrorCount() {
  Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance();
  // The absence of an error system instance counts as zero reports.
  return errors ? errors->Count() : 0;
}

// A file of no bytes holds no servers to lose, so it opens like a missing one.
bool IsEmptyFile(const std::wstring& fileName) {
  struct stat info {};
  // False for a missing file or a directory, so only an existing regular file of size zero skips
  // the load.
  return ::stat(qx::utf8::Encode(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size == 0;
}

} // namespace

WebServerListImpl::WebServerListImpl(const wchar_t* fileName, const wchar_t* rootName,
                                     bool geocodeFields, bool wfsFields)
    : document_(QXXmlDocument::Create()), fileName_(TextOrEmpty(fileName)),
      geocodeFields_(geocodeFields), wfsFields_(wfsFields) {
  // Checked before any file access: an empty file name, a null or empty root name, or a failed
  // document creation throws.
  if (!document_ || fileName_.empty() || !rootName || !*rootName) throw CreateFailed;

  // Counted before the load so that the branch below can tell whether the host already had reports
  // of its own.
  const std::size_t reportsBefore = ErrorCount();
  bool parseError = false;
  QXXmlNode* root = nullptr;
  // The else branch covers both an empty file and a failed load; a later Save then writes a new
  // list over that path.
  if (!IsEmptyFile(fileName_) &&
      document_->LoadFile(fileName_.c_str(), parseError, nullptr, false)) {
    // A file that is there but not a list of this kind is never replaced.
    if (parseError) throw CreateFailed;
    if (!document_->GetDocumentElement(root)) throw CreateFailed;
    root_.reset(root);
    std::wstring name;
    // Example: a file whose root element carries another name throws, and the file stays as it was
    // because nothing is saved.
    if (!root_->GetName(name) || name != rootName) throw CreateFailed;
  } else {
    // The reports of the failed load are dropped, but never the host's own
    // earlier ones.
    if (reportsBefore == 0) Tovek::ClearErrors();
    root_.reset(document_->CreateRootElement(rootName, L" /"));
    // A new root is stamped with the file version attribute; if that cannot be set, construction
    // throws.
    if (!root_ || !root_->SetAttribute(names::Version, names::FileVersion)) throw CreateFailed;
  }

  // The encryptor is keyed by the list's pass phrase; if it cannot be made, construction fails
  // rather than leave method 1 unserved.
  EncryptorPtr tea(CreateEncryptor(QXZBEncryptor::TEA, qx::ServerListPassPhrase().c_str()));
  if (!tea) throw CreateFailed;
  // Method 0 maps to no cipher and method 1 to TEA; these are the map's only keys.
  encryptors_.emplace(0, nullptr);
  encryptors_.emplace(1, std::move(tea));
}

WebServerListImpl::~WebServerListImpl() {
  // The open iteration and the root node are released before the document they were taken from.
  EndIteration();
  encryptors_.clear();
  root_.reset();
  document_.reset();
}

void WebServerListImpl::Release() {
  delete this;
}

bool WebServerListImpl::MakeRecord(WebServerInfo** info, qx::ServerFields fields) {
  // A null out-pointer is refused; otherwise the caller owns the new record, frees it with
  // Release, and must keep this list alive while the record's setters may run.
  if (!info) return false;
  *info = new WebServerInfoImpl(this, std::move(fields));
  return true;
}

namespace {

qx::ServerFields CommonFields(const wchar_t* url, const wchar_t* description, const wchar_t* userId,
                              const wchar_t* password, const WebTimeouts* timeouts,
                              const wchar_t* tokenUrl) {
  // Callers must pass non-null timeouts, which each of them checks; fields not set here keep their
  // ServerFields defaults.
  qx::ServerFields fields;
  fields.url = TextOrEmpty(url);
  fields.description = TextOrEmpty(description);
  fields.userId = TextOrEmpty(userId);
  fields.password = TextOrEmpty(password);
  fields.timeouts = *timeouts;
  fields.tokenUrl = TextOrEmpty(tokenUrl);
  return fields;
}

} // namespace

bool WebServerListImpl::CreateWFSServerInfo(WebServerInfo** info, int wfsVersion,
                                            bool overrideCoordinateOrder, const wchar_t* url,
                                            const wchar_t* description, const wchar_t* userId,
                                            const wchar_t* password, const WebTimeouts* timeouts,
                                            const wchar_t* tokenUrl) {
  // Builds a record only; the document is unchanged until the record is passed to
  // AddServerFromInfo.
  if (!info || !timeouts) return false;
  try {
    qx::ServerFields fields = CommonFields(url, description, userId, password, timeouts, tokenUrl);
    fields.wfsVersion = wfsVersion;
    fields.overrideCoordinateOrder = overrideCoordinateOrder;
    return MakeRecord(info, std::move(fields));
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::CreateGeocodeServerInfo(WebServerInfo** info, int geocodeService,
                                                const wchar_t* serviceName, const wchar_t* url,
                                                const wchar_t* description, const wchar_t* userId,
                                                const wchar_t* password,
                                                const WebTimeouts* timeouts,
                                                const wchar_t* tokenUrl) {
  // As for the WFS record, nothing is added to the document here.
  if (!info || !timeouts) return false;
  try {
    qx::ServerFields fields = CommonFields(url, description, userId, password, timeouts, tokenUrl);
    fields.geocodeService = geocodeService;
    fields.geocodeServiceName = TextOrEmpty(serviceName);
    return MakeRecord(info, std::move(fields));
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::CreateWMSServerInfo(WebServerInfo** info, bool overrideCoordinateOrder,
                                            const wchar_t* url, const wchar_t* description,
                                            const wchar_t* userId, const wchar_t* password,
                                            const WebTimeouts* timeouts, PixelLimits limits,
                                            const wchar_t* tokenUrl) {
  if (!info || !timeouts) return false;
  try {
    qx::ServerFields fields = CommonFields(url, description, userId, password, timeouts, tokenUrl);
    fields.overrideCoordinateOrder = overrideCoordinateOrder;
    fields.limits = limits;
    return MakeRecord(info, std::move(fields));
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::AddServerFromInfo(const WebServerInfo* info, int encryptionMethod) {
  // GetPixelLimits is dereferenced, so the record must return a non-null pointer; the password is
  // stored under the encryptionMethod given here.
  if (!info) return false;
  return AddServer(info->GetServerUrl(), info->GetDescription(), info->GetUserID(),
                   info->GetPassword(), info->GetTimeouts(), *info->GetPixelLimits(),
                   info->GetGeocodeService(), info->GetGeocodeServiceName(), encryptionMethod,
                   info->GetWFSVersion(), info->GetTokenUrl());
}

bool WebServerListImpl::AddWFSServer(int wfsVersion, const wchar_t* url, const wchar_t* description,
                                     const wchar_t* userId, const wchar_t* password,
                                     const WebTimeouts* timeouts, int encryptionMethod,
                                     const wchar_t* tokenUrl) {
  // Example: a WFS server is stored with pixel limits -1 and -1, which ReadLimit reads back as no
  // limit, and with geocode service 0.
  return AddServer(url, description, userId, password, timeouts, PixelLimits{-1, -1}, 0, nullptr,
                   encryptionMethod, wfsVersion, tokenUrl);
}

bool WebServerListImpl::AddGeocodeServer(int geocodeService, const wchar_t* serviceName,
                                         const wchar_t* url, const wchar_t* description,
                                         const wchar_t* userId, const wchar_t* password,
                                         const WebTimeouts* timeouts, int encryptionMethod,
                                         const wchar_t* tokenUrl) {
  // Geocode entries get no pixel limits and WFS version 0.
  return AddServer(url, description, userId, password, timeouts, PixelLimits{-1, -1},
                   geocodeService, serviceName, encryptionMethod, 0, tokenUrl);
}

bool WebServerListImpl::AddWMSServer(const wchar_t* url, const wchar_t* description,
                                     const wchar_t* userId, const wchar_t* password,
                                     const WebTimeouts* timeouts, PixelLimits limits,
                                     int encryptionMethod, const wchar_t* tokenUrl) {
  // WMS entries take the given limits, with geocode service 0 and WFS version 0.
  return AddServer(url, description, userId, password, timeouts, limits, 0, nullptr,
                   encryptionMethod, 0, tokenUrl);
}

bool WebServerListImpl::AddServer(const wchar_t* url, const wchar_t* description,
                                  const wchar_t* userId, const wchar_t* password,
                                  const WebTimeouts* timeouts, PixelLimits limits,
                                  int geocodeService, const wchar_t* geocodeServiceName,
                                  int encryptionMethod, int wfsVersion, const wchar_t* tokenUrl) {
  // URL, description and timeouts are required; the other texts may be null.
  if (!url || !description || !timeouts) return false;
  try {
    if (FindKeyEntry(url, userId)) {
      // Example: adding a second entry with the same URL and user ID fails here, records the
      // DuplicateServer module error and leaves the document unchanged.
      SetModuleError(4, 7, qx::msg::DuplicateServer, nullptr, nullptr);
      return false;
    }
    // The document is about to change, so an open iteration is ended before it can walk a changed
    // entry list.
    EndIteration();

    qx::ServerFields fields = CommonFields(url, description, userId, password, timeouts, tokenUrl);
    fields.limits = limits;
    fields.geocodeService = geocodeService;
    fields.geocodeServiceName = TextOrEmpty(geocodeServiceName);
    fields.wfsVersion = wfsVersion;

    NodePtr server = NewElement(names::Server);
    // The element is filled before it joins the root, so a failed fill never leaves a partial
    // entry in the document.
    if (!server || !FillEntry(*server, fields, encryptionMethod) ||
        !root_->AppendChild(server.get()))
      return false;
    // The key index takes ownership of the handle, so later lookups by URL and user ID include the
    // new entry.
    keys_.Append(std::move(server));
    return true;
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::RemoveServer(const WebServerInfo* info) {
  try {
    EndIteration();
    // The index is dropped before the removal, since it may hold the very node being removed.
    keys_.Invalidate();
    // The entry is matched by the record's current URL, description and user ID, so a record whose
    // texts differ from its entry removes nothing and returns false.
    NodePtr server = FindRecordEntry(info);
    return server && root_->RemoveChild(server.get(), nullptr);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::GetFirstServer(WebServerInfo** info) {
  try {
    EndIteration();
    // A new node list of all server entries replaces any earlier iteration.
    iteration_ = SelectServers();
    if (!iteration_) return false;
    // An empty list ends the iteration at once, so a following GetNextServer also returns false.
    if (GetNextServer(info)) return true;
    EndIteration();
    return false;
  } catch (...) {
    EndIteration();
    return false;
  }
}

bool WebServerListImpl::GetNextServer(WebServerInfo** info) {
  // The out-pointer is cleared first, so every false return leaves it null.
  if (info) *info = nullptr;
  if (!iteration_) return false;
  try {
    NodePtr server = qx::NextNode(*iteration_);
    if (!server) {
      // Past the last entry the iteration ends; later calls return false until GetFirstServer
      // starts a new one.
      EndIteration();
      return false;
    }
    return ReadEntryInto(*server, info);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::SetDefaultServer(const WebServerInfo* info) {
  try {
    keys_.Invalidate();
    // Only one entry carries the Default mark: the current one loses it first, and if that removal
    // fails nothing else changes.
    if (NodePtr current = FindDefaultEntry()) {
      NodePtr mark = qx::SelectChild(*current, names::Default);
      if (!mark || !current->RemoveChild(mark.get(), nullptr)) return false;
    }
    NodePtr server = FindRecordEntry(info);
    if (!server) return false;
    NodePtr mark = NewElement(names::Default);
    // The mark is a new Default child appended to the record's entry.
    return mark && server->AppendChild(mark.get());
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::GetDefaultServer(WebServerInfo** info) {
  try {
    NodePtr server = FindDefaultEntry();
    // False when no entry carries the Default mark or when reading that entry fails.
    return server && ReadEntryInto(*server, info);
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::Save() {
  try {
    // A list file made here is its owner's alone: the stored cipher hides the
    // passwords from a casual look only. An existing file keeps its mode.
    const std::string path = qx::utf8::Encode(fileName_);
    // O_EXCL creates the file only when it is absent. Example: a missing file is made with mode
    // 0600 and made holds its descriptor; an existing file makes open fail, made is -1 and the
    // file is left as it is.
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    if (document_->SaveFile(fileName_.c_str())) return true;
    // Only a file created just now is removed after a failed save, so a failure leaves no empty
    // file behind; an existing file is never unlinked.
    if (made >= 0) ::unlink(path.c_str());
    return false;
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::ContainsServer(const wchar_t* url, const wchar_t* userId) {
  try {
    // A search that throws counts as not contained.
    return FindKeyEntry(url, userId) != nullptr;
  } catch (...) {
    return false;
  }
}

bool WebServerListImpl::GetServer(WebServerInfo** info, const wchar_t* url, const wchar_t* userId) {
  try {
    // The node belongs to the key index, so it is borrowed here rather than wrapped in a NodePtr.
    QXXmlNode* server = FindKeyEntry(url, userId);
    return server && ReadEntryInto(*server, info);
  } catch (...) {
    return false;
  }
}
