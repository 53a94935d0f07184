#include "servers/ServerListPassPhrase.h"

#include <quorvex/servers/WebServerList.h>

#include <cstring>

namespace {

// The pass phrase of every list file written so far; a host may choose its
// own for the lists it opens afterwards.
constexpr char BuiltInPassPhrase[] = "3C9A47D2B615E08F";
constexpr std::size_t PassPhraseLength = sizeof BuiltInPassPhrase - 1;

std::string& CurrentPassPhrase() {
  static std::string phrase = BuiltInPassPhrase;
  return phrase;
}

} // namespace

std::string qx::ServerListPassPhrase() {
  return CurrentPassPhrase();
}

extern "C" bool QXSetServerListPassPhrase(const char* passPhrase) {
  try {
    if (!passPhrase) {
      CurrentPassPhrase() = BuiltInPassPhrase;
      return true;
    }
    if (strnlen(passPhrase, PassPhraseLength + 1) != PassPhraseLength) return false;
    CurrentPassPhrase().assign(passPhrase, PassPhraseLength);
    return true;
  } catch (...) {
    return false;
  }
}
