// qxws axis, encrypt and decrypt.

#include "CommandLine.h"
#include "Commands.h"
#include "LocalFiles.h"
#include "Terminal.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qxws {
namespace {

struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

bool NamesTable(const std::string& word) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(word, ignored)) return true;
  return word.size() >= 4 && Tovek::striequ(Wide(word.substr(word.size() - 4)).c_str(), L".xml");
}

// The table installed with the tool: share/quorvex/CSYSInfo.xml beside its
// bin folder (wherever the tree was moved), else where it was installed.
std::string InstalledAxisTable() {
  std::vector<std::string> candidates;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error)
    candidates.push_back(
        (self.parent_path().parent_path() / "share" / "quorvex" / "CSYSInfo.xml").string());
  candidates.push_back(std::string(QXWS_DATA_DIR) + "/CSYSInfo.xml");
  for (const auto& c : candidates)
    if (std::filesystem::is_regular_file(c, error)) return c;
  return {};
}

void StripLineEnd(Secret& text) {
  if (!text.empty() && text.text().back() == '\n') text.text().pop_back();
  if (!text.empty() && text.text().back() == '\r') text.text().pop_back();
}

// The key and the text of encrypt and decrypt. The key comes from
// --key-file, else it is asked for without echo on a terminal, else it is
// the first line of standard input. The text comes from the file argument,
// else from standard input (all of it, without its last line end); on a
// terminal it is asked for as one line. Both are secrets: a plain password
// or the key that opens one.
struct CipherInput {
  Secret key;
  Secret text;
};

std::optional<CipherInput> ReadCipherInput(const CommandLine& line, bool hideText) {
  line.AtMost(1);
  CipherInput input;
  std::optional<Secret> standardInput;
  const auto readStandardInput = [&]() -> Secret& {
    if (!standardInput) standardInput = ReadAll(0);
    if (!standardInput) throw UsageError("cannot read standard input");
    return *standardInput;
  };
  if (const auto keyFile = line.Value("--key-file")) {
    auto key = ReadFirstLine(*keyFile);
    if (!key) throw UsageError("cannot read the key file '" + *keyFile + "'");
    input.key = std::move(*key);
  } else if (CanAsk()) {
    auto key = AskHidden("Key (16 characters): ");
    if (!key) return std::nullopt;
    input.key = std::move(*key);
  } else {
    Secret& all = readStandardInput();
    const auto end = all.view().find('\n');
    if (all.empty())
      throw UsageError("no key: give --key-file FILE or the key as the first line of the input");
    Secret key(all.view().substr(0, end));
    if (!key.empty() && key.text().back() == '\r') key.text().pop_back();
    input.key = std::move(key);
    Secret rest(end == std::string_view::npos ? std::string_view() : all.view().substr(end + 1));
    all = std::move(rest);
  }
  if (!line.Positional().empty()) {
    CheckReadable(line.Positional()[0]);
    const int fd = open(line.Positional()[0].c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<Secret> all = fd >= 0 ? ReadAll(fd) : std::nullopt;
    if (fd >= 0) close(fd);
    if (!all) throw UsageError("cannot read '" + line.Positional()[0] + "'");
    input.text = std::move(*all);
    StripLineEnd(input.text);
  } else if (CanAsk()) {
    std::optional<Secret> text;
    if (hideText) {
      text = AskHidden("Text to encrypt: ");
    } else if (const auto shown = Ask("Text to decrypt: ")) {
      text = Secret(*shown);
    }
    if (!text) return std::nullopt;
    input.text = std::move(*text);
  } else {
    input.text = std::move(readStandardInput());
    StripLineEnd(input.text);
  }
  return input;
}

// Printable text: UTF-8 without control characters other than tab. A wrong
// key deciphers to bytes that are almost never that.
bool IsPrintableText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned int code = 0;
    const std::size_t length = Utf8Character(text, i, code);
    if (length == 0 || (code < 0x20 && code != '\t') || (code >= 0x7F && code <= 0x9F))
      return false;
    i += length;
  }
  return true;
}

int RunCipher(const Words& words, bool encrypt) {
  const CommandLine line(words, {{"--key-file", "-k", true}});
  auto input = ReadCipherInput(line, encrypt);
  if (!input) return 1;
  if (input->key.size() != 16) {
    std::fprintf(stderr, "qxws: the key must be exactly 16 bytes long, not %zu\n",
                 input->key.size());
    return 1;
  }
  std::unique_ptr<QXZBEncryptor, Releaser> cipher(
      QXZBEncryptor::Create(QXZBEncryptor::TEA, input->key.c_str()));
  Secret& text = input->text;
  if (!encrypt) {
    // The cipher text form is hexadecimal; blanks around it are not part of it.
    const std::string_view all = text.view();
    const auto first = all.find_first_not_of(" \t\r\n");
    Secret trimmed(first == std::string_view::npos
                       ? std::string_view()
                       : all.substr(first, all.find_last_not_of(" \t\r\n") - first + 1));
    text = std::move(trimmed);
    if (text.size() % 16 != 0 ||
        text.view().find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) {
      std::fputs("qxws: the text is not cipher text: groups of 16 hexadecimal digits\n", stderr);
      return 1;
    }
  }
  std::size_t length = 0;
  const auto run = [&](char* output) {
    return encrypt ? cipher->Encrypt(text.c_str(), output, &length)
                   : cipher->Decrypt(text.c_str(), output, &length);
  };
  if (!cipher || !run(nullptr)) {
    std::fprintf(stderr, "qxws: the text could not be %s\n", encrypt ? "encrypted" : "decrypted");
    return 1;
  }
  Secret result;
  result.text().resize(length);
  if (!run(result.text().data())) {
    std::fprintf(stderr, "qxws: the text could not be %s\n", encrypt ? "encrypted" : "decrypted");
    return 1;
  }
  result.text().resize(std::strlen(result.c_str()));
  if (!encrypt && !IsPrintableText(result.view())) {
    if (isatty(STDOUT_FILENO) == 1) {
      std::fputs("qxws: the deciphered bytes are not printable text, so the key is likely "
                 "wrong; not writing them to the terminal (redirect to a file or a pipe to "
                 "keep them)\n",
                 stderr);
      return 1;
    }
    std::fputs("qxws: the deciphered bytes are not printable text: the key is likely wrong\n",
               stderr);
  }
  // Straight to the descriptor: no stdio buffer keeps a copy.
  result.text().push_back('\n');
  std::fflush(stdout);
  for (std::size_t done = 0; done < result.size();) {
    const ssize_t wrote = write(STDOUT_FILENO, result.c_str() + done, result.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      std::fputs("qxws: cannot write to standard output\n", stderr);
      return 1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

} // namespace

int RunAxis(const Words& words) {
  const CommandLine line(words, {});
  line.Required(0, "a coordinate system CODE such as EPSG:4326");
  // The first word names a table when it is a file or looks like one; the
  // codes themselves (EPSG:4326, urn:ogc:def:crs:EPSG::4326, an HTTP URI)
  // never end in ".xml".
  std::vector<std::string> codes = line.Positional();
  std::string table;
  if (NamesTable(codes.front())) {
    table = codes.front();
    codes.erase(codes.begin());
    if (codes.empty()) throw UsageError("missing a coordinate system CODE such as EPSG:4326");
    CheckReadable(table);
  } else {
    table = InstalledAxisTable();
    if (table.empty()) {
      std::fputs("qxws: no axis table is installed beside qxws (share/quorvex/CSYSInfo.xml); "
                 "name one: qxws axis FILE CODE...\n",
                 stderr);
      return 1;
    }
  }
  CSYSInfo* raw = nullptr;
  if (!CSYSInfo::Create(raw, Wide(table).c_str())) {
    std::fputs("qxws: cannot read the axis table\n", stderr);
    return 1;
  }
  std::unique_ptr<CSYSInfo, Releaser> info(raw);
  for (const std::string& code : codes) {
    const bool northSouth = QXIsFirstAxisNorthSouthForName(info.get(), Wide(code).c_str());
    std::printf("%s: first axis %s\n", VisibleLine(code).c_str(),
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
