// CFtpFileFind: a directory's listing read whole, then walked entry by entry.

#include <quorvex/platform/Ftp.h>
#include <quorvex/platform/LastError.h>

#include "FtpCore.h"
#include "FtpReplies.h"
#include "InternetErrors.h"

#include "platform/TextCodec.h"

using qx::platform::ToUtf8;

namespace {

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

} // namespace

// Only the connection's shared core is kept. The search fails later with ERROR_INVALID_HANDLE if
// that core is gone or closed.
CFtpFileFind::CFtpFileFind(CFtpConnection* connection, DWORD_PTR context) {
  if (!connection) qx::inet::ThrowInternetError(ERROR_INVALID_HANDLE, context);
  m_core = connection->SharedCore();
}

CFtpFileFind::~CFtpFileFind() = default;

BOOL CFtpFileFind::FindFile(const wchar_t* name, DWORD) {
  // Drops the previous search's entries and position before anything can fail.
  Close();
  const auto held = m_core.lock();
  if (!held || !held->IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  qx::inet::FtpCore& core = *held;
  // The directory part is listed; the last part picks entries from it.
  const std::wstring text = name && *name ? name : L"*";
  const auto slash = text.rfind(L'/');
  std::wstring pattern = slash == std::wstring::npos ? text : text.substr(slash + 1);
  if (pattern.empty()) pattern = L"*";
  std::string directory = core.CurrentDirectory();
  if (slash != std::wstring::npos)
    directory = slash == 0 ? std::string("/") : core.Absolute(ToUtf8(text.substr(0, slash)));

  std::string listing;
  const DWORD error = core.List(directory, listing);
  if (error != ERROR_SUCCESS) return Fail(error);
  for (auto& entry : qx::inet::ParseListing(listing))
    if (qx::inet::MatchesPattern(pattern, entry.name)) m_entries.push_back(std::move(entry));
  if (m_entries.empty()) return Fail(ERROR_NO_MORE_FILES);
  // The position stays at -1 here, so Current() returns null until the first FindNextFile.
  m_searching = true;
  return TRUE;
}

BOOL CFtpFileFind::FindNextFile() {
  if (!m_searching) return Fail(ERROR_NO_MORE_FILES);
  const long count = static_cast<long>(m_entries.size());
  // With 2 entries: the first call moves from -1 to 0 and returns TRUE. The second call moves to 1
  // and returns FALSE while positioned on that entry, which the caller must still process. Any
  // later call stays on 1.
  if (m_position + 1 < count) ++m_position;
  if (m_position + 1 < count) return TRUE;
  return Fail(ERROR_NO_MORE_FILES); // positioned on the last entry
}

const qx::inet::FtpEntry* CFtpFileFind::Current() const {
  // Null before the first FindNextFile and after Close. The getters below then give an empty name
  // or FALSE.
  if (m_position < 0 || m_position >= static_cast<long>(m_entries.size())) return nullptr;
  return &m_entries[static_cast<std::size_t>(m_position)];
}

std::wstring CFtpFileFind::GetFileName() const {
  const auto* entry = Current();
  return entry ? entry->name : std::wstring();
}

BOOL CFtpFileFind::MatchesMask(DWORD mask) const {
  const auto* entry = Current();
  return entry && (entry->attributes & mask) != 0 ? TRUE : FALSE;
}

BOOL CFtpFileFind::IsDots() const {
  const auto* entry = Current();
  return entry && (entry->name == L"." || entry->name == L"..") ? TRUE : FALSE;
}

void CFtpFileFind::Close() {
  m_entries.clear();
  m_position = -1;
  m_searching = false;
}
