#include "Secret.h"

#include <quorvex/utility/Tovek.h>

namespace qxws {

void Wipe(void* data, std::size_t size) {
  if (data && size) explicit_bzero(data, size);
}

WideSecret Widen(const Secret& secret) {
  std::wstring converted = Tovek::StringToWString(secret.c_str());
  WideSecret wide(converted);
  Wipe(converted.data(), (converted.capacity() + 1) * sizeof(wchar_t));
  return wide;
}

Secret NarrowSecret(const wchar_t* wide) {
  std::string converted = Tovek::WStringToString(wide ? wide : L"");
  Secret narrow(converted);
  Wipe(converted.data(), converted.capacity() + 1);
  return narrow;
}

} // namespace qxws
