/*
 * Answers the Windows calls that load a message module and format message text, using the internet
 * and Win32 message tables. LoadLibraryExW hands out the address of one static object as the
 * handle, and does so only for the internet module's name. FormatMessageW recognises that handle
 * to pick the internet table and falls back to the system table. It copies the text either into
 * the caller's buffer or into malloc'd memory that LocalFree releases. SystemMessageText reads the
 * same two tables directly.
 */
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/SystemMessages.h>

#include "platform/MessageTable.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace {

// The one message module there is; its address is the handle.
struct MessageModule {
  int unused = 0;
} g_internetModule;

HMODULE InternetModule() {
  return reinterpret_cast<HMODULE>(&g_internetModule);
}

// Compares only the last path component and ignores case, so "C:\dir\WININET.DLL" and "wininet"
// both match.
bool IsInternetModuleName(const wchar_t* name) {
  std::wstring_view n(name);
  // A path may lead to the module; only its last component counts.
  if (const auto slash = n.find_last_of(L"\\/"); slash != std::wstring_view::npos)
    n.remove_prefix(slash + 1);
  auto equalsNoCase = [](std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
        return false;
    return true;
  };
  return equalsNoCase(n, L"wininet.dll") || equalsNoCase(n, L"wininet");
}

} // namespace

HMODULE LoadLibraryExW(const wchar_t* name, void* reserved, DWORD /*flags*/) {
  // A null name or a non-null reserved pointer is rejected, and the flags are never looked at.
  if (name == nullptr || reserved != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsInternetModuleName(name)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return InternetModule();
}

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD /*languageId*/,
                     wchar_t* buffer, DWORD size, va_list* /*arguments*/) {
  // Texts are English only, whatever language is asked for, and carry no
  // inserts to fill except the %1 %2 of code 317, which stay as written.
  if (buffer == nullptr || (flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t* text = nullptr;
  // A null source skips the internet table entirely, so text then comes only from the system
  // table, and only when FORMAT_MESSAGE_FROM_SYSTEM is also set.
  if ((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 && source != nullptr) {
    if (source != InternetModule()) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return 0;
    }
    text = qx::platform::InternetMessageText(messageId);
  }
  // Also reached when the internet table lacks the id, so a lookup through the module handle can
  // end in a system text.
  if (text == nullptr && (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0)
    text = qx::platform::Win32MessageText(messageId);
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }

  const std::size_t length = std::wcslen(text);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer really points to a wchar_t* that receives malloc'd
  // memory, which the caller gives back through LocalFree.
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::wmemcpy(copy, text, length + 1);
    *reinterpret_cast<wchar_t**>(buffer) = copy;
  } else {
    // size counts wide characters including the terminator, so a 5-character text needs a size of
    // at least 6.
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::wmemcpy(buffer, text, length + 1);
  }
  // The count excludes the terminating zero.
  return static_cast<DWORD>(length);
}

void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

std::wstring SystemMessageText(DWORD code) {
  // An id present in both tables yields the internet text, and an id in neither table gives an
  // empty string.
  if (const wchar_t* text = qx::platform::InternetMessageText(code)) return text;
  if (const wchar_t* text = qx::platform::Win32MessageText(code)) return text;
  return {};
}
