// Walking every match of a SelectNodes list with MoveToNextNode and
// MoveToParent must cost time linear in the number of matches. The program
// builds documents of 25,000, 50,000 and 100,000 elements, walks each and
// prints the time per element, which should stay flat as the size doubles.

#include <quorvex/utility/Tovek.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kItemsURI[] = L"urn:bench:items";

// Writes a document whose root holds `count` item elements, each declaring
// nothing and carrying one attribute and a text.
std::string WriteDocument(int count) {
  char path[] = "/tmp/xml_reader_walk_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), &std::fclose);
  if (!file) return {};
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<it:list xmlns:it=\"urn:bench:items\" xmlns:x=\"urn:bench:extra\">\n",
             file.get());
  for (int i = 0; i < count; ++i)
    std::fprintf(file.get(), "  <it:item n=\"%d\">value %d</it:item>\n", i, i);
  std::fputs("</it:list>\n", file.get());
  return path;
}

struct Walk {
  int visited = 0;
  double seconds = 0;
};

Walk WalkAll(QXXmlDocument* document) {
  Walk walk;
  const std::unique_ptr<XmlReader> reader(XmlReader::Create(document, kItemsURI));
  if (!reader) return walk;
  const auto start = std::chrono::steady_clock::now();
  QXXmlNodeList* raw = nullptr;
  if (!reader->SelectNodes(L"item", kItemsURI, raw)) return walk;
  const std::unique_ptr<QXXmlNodeList> items(raw);
  double sum = 0;
  while (reader->MoveToNextNode(items.get(), nullptr)) {
    double n = 0;
    if (reader->GetAttributeTypedB(L"n", &n)) sum += n;
    ++walk.visited;
    if (!reader->MoveToParent()) break;
  }
  walk.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sum < 0) std::puts(""); // keeps the reads
  return walk;
}

} // namespace

int main() {
  std::printf("%10s %10s %12s %16s\n", "elements", "visited", "seconds", "ns per element");
  std::vector<double> perElement;
  for (const int count : {25000, 50000, 100000}) {
    const std::string path = WriteDocument(count);
    if (path.empty()) {
      std::fprintf(stderr, "cannot write the document\n");
      return 1;
    }
    const std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
    bool parseError = false;
    const std::wstring widePath = Tovek::StringToWString(path.c_str());
    const bool loaded =
        document && document->LoadFile(widePath.c_str(), parseError, nullptr, false) && !parseError;
    std::remove(path.c_str());
    if (!loaded) {
      std::fprintf(stderr, "cannot load the document\n");
      return 1;
    }
    // The best of three runs, to keep scheduling noise out.
    Walk walk;
    for (int run = 0; run < 3; ++run) {
      const Walk w = WalkAll(document.get());
      if (w.visited != count) {
        std::fprintf(stderr, "visited %d of %d elements\n", w.visited, count);
        return 1;
      }
      if (run == 0 || w.seconds < walk.seconds) walk = w;
    }
    perElement.push_back(walk.seconds * 1e9 / count);
    std::printf("%10d %10d %12.4f %16.1f\n", count, walk.visited, walk.seconds, perElement.back());
  }
  // Linear cost keeps the time per element about constant; quadratic cost
  // would double it with each doubling of the document.
  std::printf("per-element time, 100k relative to 25k: %.2f\n", perElement[2] / perElement[0]);
  return 0;
}
