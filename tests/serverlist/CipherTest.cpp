// The password cipher: round trips, text lengths, the two-call convention,
// keys, and fixed vectors made by tests/serverlist/data/tea_vectors.py.

#include "servers/Encryptor.h"

#include <quorvex/servers/QXZBEncryptor.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* ListKey = "3C9A47D2B615E08F";

// Facade objects are freed with Release instead of delete, and a null pointer is skipped, so a
// QXZBPtr from a failed Create can be reset safely.
struct QXZBRelease {
  void operator()(QXZBEncryptor* e) const {
    if (e) e->Release();
  }
};
using QXZBPtr = std::unique_ptr<QXZBEncryptor, QXZBRelease>;

// Follows the two-call convention: the first call passes a null output, so only the needed size,
// terminator included, goes into length; the second call writes into a buffer of exactly that
// size. The buffer is prefilled with '#' so unwritten bytes stay visible. As a template it runs
// both an EncryptorPtr target and the QXZBEncryptor facade.
template <typename Cipher>
bool RunCipher(Cipher& cipher, bool encrypt, const std::string& input, std::string& output) {
  std::size_t length = 0;
  auto call = [&](char* out) {
    return encrypt ? cipher.Encrypt(input.c_str(), out, &length)
                   : cipher.Decrypt(input.c_str(), out, &length);
  };
  // A failing size query returns before anything is allocated.
  if (!call(nullptr)) return false;
  std::vector<char> buffer(length, '#');
  if (!call(buffer.data())) return false;
  // The terminator must be the last byte of the reported size: for "abc", length 33 means 32
  // digits and the zero at index 32.
  EXPECT_EQ(std::strlen(buffer.data()) + 1, length);
  output.assign(buffer.data());
  return true;
}

// Every test here uses one TEA encryptor built from ListKey. Encrypt and Decrypt record a failure
// as a non-fatal expectation and then return an empty string.
class CipherTest : public ::testing::Test {
protected:
  std::string Encrypt(const std::string& plain) {
    std::string out;
    EXPECT_TRUE(RunCipher(*tea, true, plain, out));
    return out;
  }
  std::string Decrypt(const std::string& text) {
    std::string out;
    EXPECT_TRUE(RunCipher(*tea, false, text, out));
    return out;
  }
  // This stays null if creation fails, which is why each test asserts it first.
  EncryptorPtr tea{CreateEncryptor(QXZBEncryptor::TEA, ListKey)};
};

TEST_F(CipherTest, EveryByteValueSurvives) {
  ASSERT_TRUE(tea);
  std::string all;
  // Byte 0 is left out because the input is read as a zero-terminated string. Each single byte
  // must give exactly one 16-digit group and come back unchanged; all 255 bytes are then joined
  // and run together.
  for (int b = 1; b <= 255; ++b) {
    const std::string plain(1, static_cast<char>(b));
    const std::string text = Encrypt(plain);
    EXPECT_EQ(text.size(), 16u) << b;
    EXPECT_EQ(Decrypt(text), plain) << b;
    all += plain;
  }
  EXPECT_EQ(Decrypt(Encrypt(all)), all);
}

TEST_F(CipherTest, TextsOfEveryLengthUpTo40Survive) {
  ASSERT_TRUE(tea);
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string plain;
    for (std::size_t i = 0; i < n; ++i)
      plain.push_back(static_cast<char>(0x21 + (i * 37) % 0xDE)); // ASCII and high bytes
    const std::string text = Encrypt(plain);
    // Each 16-digit group carries two characters of plain text. For example, n = 3 gives 16 * 2 =
    // 32 digits, and n = 0 gives no digits.
    EXPECT_EQ(text.size(), 16 * ((n + 1) / 2)) << n;
    // Output is upper-case hexadecimal only.
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    EXPECT_EQ(Decrypt(text), plain) << n;
  }
}

TEST_F(CipherTest, ReportedLengthsIncludeTheTerminator) {
  ASSERT_TRUE(tea);
  const struct {
    const char* plain;
    std::size_t length;
  } cases[] = {{"", 1}, {"a", 17}, {"ab", 17}, {"abc", 33}, {"abcd", 33}};
  for (const auto& c : cases) {
    std::size_t length = 0;
    EXPECT_TRUE(tea->Encrypt(c.plain, nullptr, &length));
    EXPECT_EQ(length, c.length) << c.plain;
  }
}

TEST_F(CipherTest, BufferOneByteShortFailsWithoutWriting) {
  ASSERT_TRUE(tea);
  const std::string text = Encrypt("secret");
  for (bool encrypt : {true, false}) {
    const char* input = encrypt ? "secret" : text.c_str();
    auto call = [&](char* out, std::size_t* length) {
      return encrypt ? tea->Encrypt(input, out, length) : tea->Decrypt(input, out, length);
    };
    std::size_t needed = 0;
    ASSERT_TRUE(call(nullptr, &needed));

    // Four spare bytes past the needed size reveal any write beyond the size the caller passed in.
    std::vector<char> buffer(needed + 4, '#');
    // A too-small size must fail, leave length unchanged and write no byte at all.
    std::size_t length = needed - 1;
    EXPECT_FALSE(call(buffer.data(), &length));
    EXPECT_EQ(length, needed - 1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(needed + 4, '#'));

    // With the exact size, the terminator lands at needed - 1 and the first spare byte stays '#'.
    length = needed;
    EXPECT_TRUE(call(buffer.data(), &length));
    EXPECT_EQ(length, needed);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(buffer[needed], '#');
    EXPECT_EQ(std::string(buffer.data()), encrypt ? text : std::string("secret"));
  }
}

// A null input or a null length pointer fails. A null output alone is valid, because it is the
// size query.
TEST_F(CipherTest, NullArgumentsFail) {
  ASSERT_TRUE(tea);
  std::size_t length = 0;
  char buffer[64];
  EXPECT_FALSE(tea->Encrypt(nullptr, nullptr, &length));
  EXPECT_FALSE(tea->Encrypt("a", buffer, nullptr));
  EXPECT_FALSE(tea->Decrypt(nullptr, nullptr, &length));
  // This is the same text FacadeRunsTheCipher expects for "a".
  EXPECT_FALSE(tea->Decrypt("9C5ED0BBF6EEC056", buffer, nullptr));
}

TEST_F(CipherTest, DecryptRefusesPartialGroupsAndKeepsTheReadingInside) {
  ASSERT_TRUE(tea);
  const std::string text = Encrypt("abc");
  // "abc" gives 32 digits. Cuts 1, 8 and 15 leave part of the first group, and 17 and 31 leave one
  // group plus part of the next. Every length that is not a multiple of 16 is refused, even at the
  // size query.
  for (std::size_t cut : {1u, 8u, 15u, 17u, 31u}) {
    std::size_t length = 0;
    EXPECT_FALSE(tea->Decrypt(text.substr(0, cut).c_str(), nullptr, &length)) << cut;
  }
}

TEST_F(CipherTest, DecryptReadsEachHalfAsAnUnsignedHexNumber) {
  ASSERT_TRUE(tea);
  // Lower-case digits read like upper-case ones.
  std::string lower = Encrypt("ab");
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Decrypt(lower), "ab");
  // Reading stops at the first character that is not a digit, so a half of
  // "00000000" and one of "0zzzzzzz" are the same number.
  EXPECT_EQ(Decrypt("000000000zzzzzzz"), Decrypt("0000000000000000"));
}

TEST_F(CipherTest, DecryptEndsAtTheFirstZeroByte) {
  ASSERT_TRUE(tea);
  EXPECT_EQ(Decrypt(Encrypt("a")), "a"); // the pad byte is dropped
  // An empty text decrypts to an empty string.
  EXPECT_EQ(Decrypt(""), "");
  // A zero byte inside the text ends it: the groups after the pad of "a" are
  // read and dropped.
  EXPECT_EQ(Decrypt(Encrypt("a") + Encrypt("bc")), "a");
}

// Keys of 15, 16 and 17 characters, the empty key and null are tried, and only the 16-character
// key succeeds.
TEST(CipherKeys, OnlySixteenByteKeysMakeAnEncryptor) {
  const struct {
    const char* key;
    bool made;
  } cases[] = {{"0123456789ABCDE", false},
               {"0123456789ABCDEF", true},
               {"0123456789ABCDEF0", false},
               {"", false},
               {nullptr, false}};
  for (const auto& c : cases) {
    EncryptorPtr e(CreateEncryptor(QXZBEncryptor::TEA, c.key));
    EXPECT_EQ(e != nullptr, c.made) << (c.key ? c.key : "(null)");
  }
  // A method value of 1 is refused even with a valid key.
  EXPECT_EQ(
      EncryptorPtr(CreateEncryptor(static_cast<QXZBEncryptor::eEncryptionMethod>(1), ListKey)),
      nullptr);
}

// The facade's Create returns an object even for a bad key or method. Every call on that object
// then fails, including the size query.
TEST(QXZBEncryptorTest, FacadeWithoutEncryptorAlwaysFails) {
  const struct {
    int method;
    const char* key;
  } cases[] = {{0, "0123456789ABCDE"}, {0, "0123456789ABCDEF0"}, {0, nullptr}, {1, ListKey}};
  for (const auto& c : cases) {
    QXZBPtr e(
        QXZBEncryptor::Create(static_cast<QXZBEncryptor::eEncryptionMethod>(c.method), c.key));
    ASSERT_TRUE(e);
    std::size_t length = 0;
    EXPECT_FALSE(e->Encrypt("a", nullptr, &length));
    EXPECT_FALSE(e->Decrypt("9C5ED0BBF6EEC056", nullptr, &length));
  }
}

// Through the facade, "a" under ListKey gives a fixed text, which decrypts back to "a". A null
// length pointer still fails.
TEST(QXZBEncryptorTest, FacadeRunsTheCipher) {
  QXZBPtr e(QXZBEncryptor::Create(QXZBEncryptor::TEA, ListKey));
  ASSERT_TRUE(e);
  std::string text;
  ASSERT_TRUE(RunCipher(*e, true, "a", text));
  EXPECT_EQ(text, "9C5ED0BBF6EEC056");
  std::string plain;
  ASSERT_TRUE(RunCipher(*e, false, text, plain));
  EXPECT_EQ(plain, "a");
  char buffer[8];
  EXPECT_FALSE(e->Encrypt("a", buffer, nullptr));
}

// --- fixed vectors ---------------------------------------------------------

std::string FromHex(const std::string& hex) {
  // Reads two hex digits per byte. A trailing odd digit is dropped because the loop needs i + 1 <
  // size, so "414" gives one byte. std::stoi throws on a pair that is not hexadecimal.
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Each non-empty line holds three tab-separated fields: the key in hex, the plain text in hex, and
// the expected cipher text. The key and plain text are decoded and the round trip is checked
// against the third field.
TEST(CipherVectors, MatchTheIndependentComputation) {
  std::ifstream file(QX_TEST_SOURCE_DIR "/serverlist/data/tea_vectors.txt");
  ASSERT_TRUE(file) << "tea_vectors.txt missing";
  std::string line;
  int count = 0;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');)
      fields.push_back(field);
    // Padding to three fields keeps a short line from indexing past the vector. A missing field
    // then shows up as an empty string and fails the comparison.
    fields.resize(3);
    const std::string key = FromHex(fields[0]);
    const std::string plain = FromHex(fields[1]);
    EncryptorPtr tea(CreateEncryptor(QXZBEncryptor::TEA, key.c_str()));
    ASSERT_TRUE(tea) << line;
    std::string text;
    ASSERT_TRUE(RunCipher(*tea, true, plain, text));
    EXPECT_EQ(text, fields[2]) << line;
    std::string back;
    ASSERT_TRUE(RunCipher(*tea, false, fields[2], back));
    EXPECT_EQ(back, plain) << line;
    ++count;
  }
  // At least five vectors must be read, so an almost empty file cannot pass.
  EXPECT_GE(count, 5);
}

} // namespace
