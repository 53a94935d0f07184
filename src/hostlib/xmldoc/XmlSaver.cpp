#include "XmlSaver.h"

#include "Namespaces.h"
#include "common/WriteAll.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::xmldoc {

namespace {

int WriteToString(void* context, const char* buffer, int length) {
  try {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
    return length;
  } catch (...) {
    return -1;
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  return qx::WriteAll(fd, bytes.data(), bytes.size());
}

bool WriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok;
}

// A new file that does not stay behind half written.
bool WriteNew(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// The file a path names, through symbolic links; the path itself when it
// names nothing yet.
std::string ResolvedPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// An existing file is replaced whole or not at all: the bytes go to a new
// file beside it, with its permissions and group, which then takes its name. Where no
// such file can be made (a folder the writer may not add to, another owner's
// file), the file is written where it is.
bool WriteFile(const std::string& path, const std::string& bytes) {
  const std::string target = ResolvedPath(path);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    if (errno != ENOENT) return false;
    return WriteNew(target, bytes);
  }
  if (!S_ISREG(existing.st_mode)) return WriteInPlace(target, bytes);
  // A file the writer may not write stays as it is, even where its folder
  // would let a new file take its name.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  if (existing.st_uid != ::geteuid() || existing.st_nlink > 1) return WriteInPlace(target, bytes);
  std::string sibling = target + ".XXXXXX";
  const int fd = ::mkostemp(sibling.data(), O_CLOEXEC);
  if (fd < 0) return WriteInPlace(target, bytes);
  // The new file takes the old one's group as well as its mode, so that a
  // file shared with a group stays shared; where the group cannot be given,
  // the file is written where it is.
  struct stat made {};
  if (::fstat(fd, &made) != 0 || (made.st_gid != existing.st_gid &&
                                  ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0)) {
    ::close(fd);
    ::unlink(sibling.c_str());
    return WriteInPlace(target, bytes);
  }
  bool ok = ::fchmod(fd, existing.st_mode & 07777) == 0 && WriteAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(sibling.c_str(), target.c_str()) == 0) return true;
  ::unlink(sibling.c_str());
  return false;
}

} // namespace

bool SaveDocument(DocumentState& state, const std::string& path) {
  xmlDoc* doc = state.Doc();
  for (xmlNode* node = doc->children; node; node = node->next)
    if (!SettleNamespaces(state, node, true)) return false;

  xmlChar* version = xmlStrdup(X(state.declarationVersion.c_str()));
  if (!version) return false;
  xmlFree(const_cast<xmlChar*>(doc->version));
  doc->version = version;
  doc->standalone = state.declarationStandalone;

  std::string bytes;
  xmlSaveCtxt* ctxt = xmlSaveToIO(WriteToString, nullptr, &bytes, state.declarationEncoding.c_str(),
                                  XML_SAVE_FORMAT);
  if (!ctxt) return false;
  const long written = xmlSaveDoc(ctxt, doc);
  if (xmlSaveClose(ctxt) < 0 || written < 0) return false;
  return WriteFile(path, bytes);
}

} // namespace qx::xmldoc
