/*
 * Decodes 8-bit, non-interlaced RGB or RGBA PNG bytes into plain RGB rows. DecodePng walks the
 * chunks after the signature, reads the size and format from IHDR, and joins every IDAT payload
 * into one zlib stream. It inflates that stream into rows that each start with a filter byte, then
 * undoes each row's filter against the row above. BigEndian reads chunk fields and Paeth serves
 * filter type 4. Any alpha is dropped, and any unsupported or damaged input returns nullopt.
 */
#include "PngPixels.h"

#include <zlib.h>

#include <cstdlib>

namespace qx::test {
namespace {

// Reads four bytes at `at` as an unsigned big-endian number. Each byte goes through unsigned char
// so that bytes of 0x80 and above do not sign-extend. For example, 00 00 01 2C gives 300.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Picks whichever of left (a), up (b) and up-left (c) lies nearest to a+b-c, preferring a and then
// b on ties. For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c (15) is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

std::optional<RgbImage> DecodePng(const std::string& bytes) {
  // 33 bytes is the 8-byte signature plus the smallest IHDR chunk (12 bytes of framing and 13 of
  // data).
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  RgbImage image;
  int channels = 0;
  std::string compressed;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12
  // + length.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian(data, 0));
      image.height = static_cast<int>(BigEndian(data, 4));
      const int depth = data[8], colour = data[9], interlace = data[12];
      // Colour type 2 is RGB and 6 is RGBA; every other depth, colour type or interlaced image is
      // refused.
      if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return std::nullopt;
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      compressed += data;
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // channels stays 0 when no IHDR was seen, so a file without one is refused here.
  if (channels == 0 || image.width <= 0 || image.height <= 0) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // Each row carries one filter byte before its pixels. A 4-by-2 RGBA image has stride 16 and
  // needs (16+1)*2 = 34 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      rawSize != raw.size())
    return std::nullopt;

  // previous starts as zeros, so the first row's "up" neighbours read as 0.
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (std::size_t x = 0; x < stride; ++x) {
      // a and c are the same channel one pixel to the left, `channels` bytes back, or 0 at the
      // left edge.
      const int a = x >= static_cast<std::size_t>(channels) ? row[x - channels] : 0;
      const int b = previous[x];
      const int c = x >= static_cast<std::size_t>(channels) ? previous[x - channels] : 0;
      // Filter 0 and any unknown filter value add nothing; filter 3 averages with integer
      // division.
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      // The uint8_t cast wraps the sum modulo 256, which is how PNG filters add.
      row[x] = static_cast<std::uint8_t>(line[1 + x] + predictor);
    }
    for (int x = 0; x < image.width; ++x)
      for (int k = 0; k < 3; ++k)
        image.rgb.push_back(row[static_cast<std::size_t>(x) * channels + k]);
    previous = row;
  }
  return image;
}

} // namespace qx::test
