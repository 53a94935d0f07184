// qxws axis, encrypt and decrypt.

#include "CommandLine.h"
#include "Commands.h"
#include "Terminal.h"

#include <quorvex/WebServiceUtil.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qxws {
namespace {

struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

std::string StripLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// The key and the text of encrypt and decrypt. The key comes from
// --key-file, else it is asked for without echo on a terminal, else it is
// the first line of standard input. The text comes from the file argument,
// else from standard input (all of it, without its last line end); on a
// terminal it is asked for as one line.
struct CipherInput {
  std::string key;
  std::string text;
};

std::optional<CipherInput> ReadCipherInput(const CommandLine& line, bool hideText) {
  line.AtMost(1);
  CipherInput input;
  if (const auto keyFile = line.Value("--key-file")) {
    const auto key = ReadFirstLine(*keyFile);
    if (!key) throw UsageError("cannot read the key file '" + *keyFile + "'");
    input.key = *key;
  } else if (CanAsk()) {
    const auto key = Ask("Key (16 characters): ", true);
    if (!key) return std::nullopt;
    input.key = *key;
  } else if (!std::getline(std::cin, input.key)) {
    throw UsageError("no key: give --key-file FILE or the key as the first line of the input");
  }
  if (!line.Positional().empty()) {
    std::ifstream in(line.Positional()[0], std::ios::binary);
    if (!in) throw UsageError("cannot read '" + line.Positional()[0] + "'");
    input.text = StripLineEnd(std::string(std::istreambuf_iterator<char>(in), {}));
  } else if (CanAsk()) {
    const auto text = Ask(hideText ? "Text to encrypt: " : "Text to decrypt: ", hideText);
    if (!text) return std::nullopt;
    input.text = *text;
  } else {
    input.text = StripLineEnd(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  }
  return input;
}

int RunCipher(const Words& words, bool encrypt) {
  const CommandLine line(words, {{"--key-file", "-k", true}});
  const auto input = ReadCipherInput(line, encrypt);
  if (!input) return 1;
  if (input->key.size() != 16) {
    std::fprintf(stderr, "qxws: the key must be exactly 16 bytes long, not %zu\n",
                 input->key.size());
    return 1;
  }
  std::unique_ptr<QXZBEncryptor, Releaser> cipher(
      QXZBEncryptor::Create(QXZBEncryptor::TEA, input->key.c_str()));
  std::string text = input->text;
  if (!encrypt) {
    // The cipher text form is hexadecimal; blanks around it are not part of it.
    const auto first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos
               ? ""
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text.size() % 16 != 0 ||
        text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
      std::fputs("qxws: the text is not cipher text: groups of 16 hexadecimal digits\n", stderr);
      return 1;
    }
  }
  std::size_t length = 0;
  const auto run = [&](char* output) {
    return encrypt ? cipher->Encrypt(text.c_str(), output, &length)
                   : cipher->Decrypt(text.c_str(), output, &length);
  };
  std::vector<char> result;
  if (cipher && run(nullptr)) {
    result.resize(length);
    if (run(result.data())) {
      std::printf("%s\n", result.data());
      return 0;
    }
  }
  std::fprintf(stderr, "qxws: the text could not be %s\n", encrypt ? "encrypted" : "decrypted");
  return 1;
}

} // namespace

int RunAxis(const Words& words) {
  const CommandLine line(words, {});
  const std::string file = line.Required(0, "the axis FILE");
  line.Required(1, "a coordinate system CODE such as EPSG:4326");
  if (!std::ifstream(file)) {
    std::fprintf(stderr, "qxws: cannot read '%s'\n", file.c_str());
    return 1;
  }
  CSYSInfo* raw = nullptr;
  if (!CSYSInfo::Create(raw, Wide(file).c_str())) {
    std::fputs("qxws: cannot read the axis table\n", stderr);
    return 1;
  }
  std::unique_ptr<CSYSInfo, Releaser> info(raw);
  for (std::size_t i = 1; i < line.Positional().size(); ++i) {
    const std::string& code = line.Positional()[i];
    const bool northSouth = info->IsFirstAxisNorthSouth(Wide(code).c_str());
    std::printf("%s: first axis %s\n", code.c_str(),
                northSouth ? "north-south" : "not north-south (or not in the table)");
  }
  return 0;
}

int RunEncrypt(const Words& words) {
  return RunCipher(words, true);
}

int RunDecrypt(const Words& words) {
  return RunCipher(words, false);
}

} // namespace qxws
