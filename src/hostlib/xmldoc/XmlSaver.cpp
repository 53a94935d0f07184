#include "XmlSaver.h"

#include "Namespaces.h"

#include <cerrno>
#include <fcntl.h>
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

bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      ok = false;
  }
  if (::close(fd) != 0) ok = false;
  return ok;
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
