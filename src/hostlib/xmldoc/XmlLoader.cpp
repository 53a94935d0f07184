#include "XmlLoader.h"

#include "common/UniqueFd.h"

#include "EntityBudget.h"

#include <libxml/parserInternals.h>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::xmldoc {

namespace {

// Marks the parser contexts of this library; libxml2 copies it into the
// contexts it makes for entities.
int parseMarker;

xmlExternalEntityLoader previousLoader = nullptr;

// libxml2's loader is process-wide: refuse for our parses and leave other
// users of libxml2 in the process as they were.
xmlParserInput* RefusingLoader(const char* url, const char* id, xmlParserCtxt* ctxt) {
  if (ctxt && ctxt->_private == &parseMarker) return nullptr;
  return previousLoader ? previousLoader(url, id, ctxt) : nullptr;
}

struct FileInput {
  int fd = -1;
  bool failed = false;
  // For a regular file: its size when opened, the bytes read so far, and
  // whether the last read came back short. A short read that reaches that
  // size is the end of the file, which spares the read that would say so.
  off_t size = -1;
  off_t done = 0;
  bool shortRead = false;
};

int ReadInput(void* context, char* buffer, int length) {
  auto* input = static_cast<FileInput*>(context);
  if (input->shortRead && input->done == input->size) return 0;
  for (;;) {
    const ssize_t n = ::read(input->fd, buffer, static_cast<size_t>(length));
    if (n >= 0) {
      input->done += n;
      input->shortRead = n < length;
      return static_cast<int>(n);
    }
    if (errno == EINTR) continue;
    input->failed = true;
    return -1;
  }
}

// No NOENT (entities stay references), no DTDLOAD/DTDATTR/DTDVALID (no
// external subset), no HUGE (libxml2's amplification limits stay on).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 prints some errors (failed encoding conversions, for one) through
// its generic handler even when the parser is told to keep quiet. A bad
// server document must not write to the host's stderr, so the handler is
// silenced for the calling thread while a document loads.
class QuietGenericErrors {
public:
  QuietGenericErrors() : handler_(xmlGenericError), context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, Ignore);
  }
  ~QuietGenericErrors() { xmlSetGenericErrorFunc(context_, handler_); }
  QuietGenericErrors(const QuietGenericErrors&) = delete;
  QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
  static void Ignore(void*, const char*, ...) {}
  xmlGenericErrorFunc handler_;
  void* context_;
};

} // namespace

void PrepareLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(RefusingLoader);
  });
}

namespace {

// Parses through `ctxt` and judges the result; `unreadable` tells whether
// reading the input failed along the way.
template <class Unreadable>
LoadOutcome Parse(ParserCtxtPtr ctxt, Unreadable unreadable, DocPtr& doc) {
  if (!ctxt) return unreadable() ? LoadOutcome::Unreadable : LoadOutcome::Malformed;
  ctxt->_private = &parseMarker;
  xmlCtxtUseOptions(ctxt.get(), kParseOptions);
  xmlParseDocument(ctxt.get());
  DocPtr parsed(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  if (unreadable()) return LoadOutcome::Unreadable;
  if (!ctxt->wellFormed || !ctxt->nsWellFormed || !parsed) return LoadOutcome::Malformed;
  if (!EntityExpansionWithin(parsed.get(), kEntityTextLimit)) return LoadOutcome::Malformed;
  doc = std::move(parsed);
  return LoadOutcome::Loaded;
}

} // namespace

LoadOutcome LoadDocument(const std::string& path, DocPtr& doc) {
  PrepareLibxml();
  qx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return LoadOutcome::Unreadable;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || S_ISDIR(info.st_mode)) return LoadOutcome::Unreadable;

  const QuietGenericErrors quiet;
  FileInput input;
  input.fd = fd.Get();
  if (S_ISREG(info.st_mode)) input.size = info.st_size;
  ParserCtxtPtr ctxt(
      xmlCreateIOParserCtxt(nullptr, nullptr, ReadInput, nullptr, &input, XML_CHAR_ENCODING_NONE));
  return Parse(
      std::move(ctxt), [&] { return input.failed; }, doc);
}

LoadOutcome LoadDocumentBytes(std::string_view bytes, DocPtr& doc) {
  PrepareLibxml();
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return LoadOutcome::Unreadable;
  const QuietGenericErrors quiet;
  ParserCtxtPtr ctxt(xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  return Parse(
      std::move(ctxt), [] { return false; }, doc);
}

} // namespace qx::xmldoc
