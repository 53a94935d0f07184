/*
 * Converts server entries between the list document and ServerFields. Passwords pass through the
 * encryptors_ table, where EncryptText and DecryptText run the chosen Encryptor by the two-call
 * convention. A method with no encryptor passes its text through unchanged. ReadEntry reads an
 * entry's children and fails on required children that are missing or unreadable. FillEntry and
 * the Append helpers write the children of a new entry, leaving out empty texts and negative
 * limits.
 */
#include "common/WipedText.h"
#include "servers/ServerListNames.h"
#include "servers/WebServerListImpl.h"

#include <quorvex/utility/Tovek.h>

#include <memory>
#include <string>
#include <utility>

namespace names = qx::names;
using qx::ChildRead;
using qx::NodePtr;

// --- passwords -------------------------------------------------------------

// Passwords are never stored in clear: a method without an encryptor is
// stored as method 1, which every reader decrypts.
int WebServerListImpl::StoredMethod(int encryptionMethod) const {
  const auto found = encryptors_.find(encryptionMethod);
  // Example: if encryptors_ has no entry for method 3, or holds a null one, StoredMethod(3) is 1.
  // A method with an encryptor is kept as given.
  return found != encryptors_.end() && found->second ? encryptionMethod : 1;
}

namespace {

// Runs one direction of the cipher by the two-call convention.
template <typename Operation>
bool RunCipher(const std::string& input, std::string& output, Operation operation) {
  std::size_t length = 0;
  // The first call, with a null output, asks for the size. A reported size of zero counts as
  // failure before anything is allocated.
  if (!operation(input.c_str(), nullptr, &length) || length == 0) return false;
  auto buffer = std::make_unique<char[]>(length);
  // The wipe guard is set up before the second call, so the buffer is covered on every return path
  // below, including a failing second call.
  const qx::WipeOnExit<char> wipe(buffer.get(), length);
  if (!operation(input.c_str(), buffer.get(), &length)) return false;
  // assign reads up to the first null, so the output is what the cipher wrote before its
  // terminator.
  output.assign(buffer.get());
  return true;
}

} // namespace

bool WebServerListImpl::EncryptText(int method, const std::wstring& text,
                                    std::wstring& result) const {
  const auto found = encryptors_.find(method);
  // A missing or null encryptor copies the text unchanged and still succeeds, so callers cannot
  // tell this case from real encryption.
  if (found == encryptors_.end() || !found->second) {
    result = text;
    return true;
  }
  Encryptor& cipher = *found->second;
  std::string plain = Tovek::WStringToString(text.c_str());
  // The narrow copy holds the password in clear, so it gets a wipe guard of its own.
  const qx::WipeOnExit<char> wipe(plain);
  std::string encrypted;
  if (!RunCipher(plain, encrypted, [&cipher](const char* in, char* out, std::size_t* length) {
        return cipher.Encrypt(in, out, length);
      }))
    return false;
  result = Tovek::StringToWString(encrypted.c_str());
  return true;
}

// A text that does not decrypt is handed back as it stands.
std::wstring WebServerListImpl::DecryptText(int method, const std::wstring& text) const {
  const auto found = encryptors_.find(method);
  if (found == encryptors_.end() || !found->second) return text;
  Encryptor& cipher = *found->second;
  std::string plain;
  const qx::WipeOnExit<char> wipe(plain);
  // A failure in either call of the cipher returns the stored text unchanged instead of an error.
  if (!RunCipher(Tovek::WStringToString(text.c_str()), plain,
                 [&cipher](const char* in, char* out, std::size_t* length) {
                   return cipher.Decrypt(in, out, length);
                 }))
    return text;
  return Tovek::StringToWString(plain.c_str());
}

// --- reading ---------------------------------------------------------------

bool WebServerListImpl::ReadEntry(QXXmlNode& server, qx::ServerFields& fields) {
  // URL and Description are required: a missing child fails the read just as an unreadable one
  // does.
  if (qx::ReadChildText(server, names::Http, fields.url) != ChildRead::Read ||
      qx::ReadChildText(server, names::Description, fields.description) != ChildRead::Read)
    return false;
  // UserID may be absent, which leaves it empty, but it may not be unreadable.
  if (qx::ReadChildText(server, names::UserID, fields.userId) == ChildRead::Unreadable)
    return false;

  if (NodePtr password = qx::SelectChild(server, names::Password)) {
    std::wstring stored;
    if (!password->GetText(stored)) return false;
    std::wstring method;
    // Only an encryption attribute of exactly "1" selects method 1. Any other value, or no
    // attribute, decrypts with method 0, which returns the text unchanged unless encryptors_ holds
    // an encryptor for 0.
    const bool encrypted = password->GetAttribute(names::Encryption, method) && method == L"1";
    fields.password = DecryptText(encrypted ? 1 : 0, stored);
  }

  // Timeouts and pixel limits are read through nested paths such as Timeouts/Connect.
  fields.timeouts.Connect = qx::ReadLimit(server, names::TimeoutsConnect);
  fields.timeouts.Send = qx::ReadLimit(server, names::TimeoutsSend);
  fields.timeouts.Receive = qx::ReadLimit(server, names::TimeoutsReceive);

  if (geocodeFields_) {
    // When the list carries geocode fields, GeocodeService must be present and readable. Its name
    // is optional.
    if (qx::ReadChildInt(server, names::GeocodeService, fields.geocodeService) != ChildRead::Read)
      return false;
    if (qx::ReadChildText(server, names::GeocodeServiceName, fields.geocodeServiceName) ==
        ChildRead::Unreadable)
      return false;
  }
  // Only an unreadable WFSVersion fails the read; an absent one does not.
  if (wfsFields_ &&
      qx::ReadChildInt(server, names::WFSVersion, fields.wfsVersion) == ChildRead::Unreadable)
    return false;

  fields.limits.Width = qx::ReadLimit(server, names::PixelLimitsWidth);
  fields.limits.Height = qx::ReadLimit(server, names::PixelLimitsHeight);

  // TokenUrl and OverrideCoordinateOrder fail the read only when they are unreadable. The four
  // fields in the loop below are merely cleared when unreadable.
  if (qx::ReadChildText(server, names::TokenUrl, fields.tokenUrl) == ChildRead::Unreadable ||
      qx::ReadChildBool(server, names::OverrideCoordinateOrder, fields.overrideCoordinateOrder) ==
          ChildRead::Unreadable)
    return false;
  // Read where present; a list that does not know them passes them by.
  for (auto [name, field] : {std::pair{names::TokenKind, &fields.tokenKind},
                             std::pair{names::TokenScope, &fields.tokenScope},
                             std::pair{names::TokenClientId, &fields.tokenClientId},
                             std::pair{names::ClientCertificate, &fields.clientCertificate}})
    if (qx::ReadChildText(server, name, *field) == ChildRead::Unreadable) field->clear();
  return true;
}

bool WebServerListImpl::ReadEntryInto(QXXmlNode& server, WebServerInfo** info) {
  if (!info) return false;
  qx::ServerFields fields;
  // MakeRecord runs only after a full read succeeds, so a failed read makes no record and leaves
  // *info untouched.
  return ReadEntry(server, fields) && MakeRecord(info, std::move(fields));
}

// --- writing ---------------------------------------------------------------

NodePtr WebServerListImpl::NewElement(const wchar_t* name) {
  return NodePtr(document_->CreateElement(name));
}

bool WebServerListImpl::AppendText(QXXmlNode& parent, const wchar_t* name, const wchar_t* text) {
  NodePtr child = NewElement(name);
  // The child is appended only after its text is set, so a failure leaves the parent unchanged.
  return child && child->SetText(text) && parent.AppendChild(child.get());
}

bool WebServerListImpl::AppendNumber(QXXmlNode& parent, const wchar_t* name, double value) {
  NodePtr child = NewElement(name);
  return child && child->SetTextNumber(value) && parent.AppendChild(child.get());
}

bool WebServerListImpl::AppendPassword(QXXmlNode& server, const std::wstring& password,
                                       int encryptionMethod) {
  // The method is resolved before encrypting, so the attribute written below names the method
  // EncryptText was given.
  const int method = StoredMethod(encryptionMethod);
  std::wstring stored;
  if (!EncryptText(method, password, stored)) return false;
  NodePtr child = NewElement(names::Password);
  if (!child || !child->SetText(stored.c_str())) return false;
  // Method 0 writes no attribute, and ReadEntry reads a Password without one as method 0.
  if (method != 0 && !child->SetAttributeNumber(names::Encryption, method)) return false;
  return server.AppendChild(child.get());
}

bool WebServerListImpl::AppendTimeouts(QXXmlNode& server, const WebTimeouts& timeouts) {
  // When all three timeouts are negative, no Timeouts element is written at all.
  if (timeouts.Connect < 0 && timeouts.Send < 0 && timeouts.Receive < 0) return true;
  NodePtr element = NewElement(names::Timeouts);
  if (!element) return false;
  const struct {
    const wchar_t* name;
    int value;
  } children[] = {{names::Connect, timeouts.Connect},
                  {names::Receive, timeouts.Receive},
                  {names::Send, timeouts.Send}};
  // Only non-negative values get a child. Example: Connect 30, Send -1, Receive 60 writes Connect,
  // then Receive.
  for (const auto& child : children)
    if (child.value >= 0 && !AppendNumber(*element, child.name, child.value)) return false;
  return server.AppendChild(element.get());
}

bool WebServerListImpl::AppendPixelLimits(QXXmlNode& server, const PixelLimits& limits) {
  // The same rule as for timeouts: no PixelLimits element when both limits are negative, and only
  // non-negative children otherwise.
  if (limits.Width < 0 && limits.Height < 0) return true;
  NodePtr element = NewElement(names::PixelLimits);
  if (!element) return false;
  if (limits.Width >= 0 && !AppendNumber(*element, names::Width, limits.Width)) return false;
  if (limits.Height >= 0 && !AppendNumber(*element, names::Height, limits.Height)) return false;
  return server.AppendChild(element.get());
}

// The children of a new entry, in the file's order.
bool WebServerListImpl::FillEntry(QXXmlNode& server, const qx::ServerFields& fields,
                                  int encryptionMethod) {
  if (!AppendText(server, names::Http, fields.url.c_str()) ||
      !AppendText(server, names::Description, fields.description.c_str()))
    return false;
  // An empty user ID or password is left out. ReadEntry reads a missing UserID as empty.
  if (!fields.userId.empty() && !AppendText(server, names::UserID, fields.userId.c_str()))
    return false;
  if (!fields.password.empty() && !AppendPassword(server, fields.password, encryptionMethod))
    return false;
  if (!AppendTimeouts(server, fields.timeouts)) return false;
  if (geocodeFields_) {
    // GeocodeService is always written because ReadEntry requires it. Its name is written only for
    // service 2.
    if (!AppendNumber(server, names::GeocodeService, fields.geocodeService)) return false;
    if (fields.geocodeService == 2 &&
        !AppendText(server, names::GeocodeServiceName, fields.geocodeServiceName.c_str()))
      return false;
  }
  if (wfsFields_ && !AppendNumber(server, names::WFSVersion, fields.wfsVersion)) return false;
  if (!AppendPixelLimits(server, fields.limits)) return false;
  // An empty TokenUrl is left out. A present one makes ServerKeyIndex key the entry by its URL
  // alone.
  if (!fields.tokenUrl.empty() && !AppendText(server, names::TokenUrl, fields.tokenUrl.c_str()))
    return false;
  return true;
}
