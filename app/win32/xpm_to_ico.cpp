// Writes the program's icon as a Windows .ico file, 32 x 32 in the 16
// standard colours, from the same pixels the Qt window shows. Built and
// run on the Linux host: the committed usbi2c.ico is its output, and a test
// checks that the two still agree.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "usbi2c_icon.xpm"

namespace {

constexpr int Size = 32;

// The 16 colours of a 4-bit Windows bitmap, in palette order.
constexpr std::array<std::uint32_t, 16> Palette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr int Transparent = -1;

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Palette index of each XPM symbol, Transparent for "None".
bool ReadColours(int colours, std::map<char, int>& indexOf) {
  for (int i = 1; i <= colours; ++i) {
    const std::string line = ProgramIconXpm[i];
    const char symbol = line[0];
    const std::string value = line.substr(line.find(" c ") + 3);
    if (value == "None") {
      indexOf[symbol] = Transparent;
      continue;
    }
    const std::uint32_t rgb = std::stoul(value.substr(1), nullptr, 16);
    int index = 0;
    while (index < 16 && Palette[static_cast<std::size_t>(index)] != rgb) ++index;
    if (index == 16) {
      std::fprintf(stderr, "colour %s is not one of the 16 standard colours\n", value.c_str());
      return false;
    }
    indexOf[symbol] = index;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  int width = 0, height = 0, colours = 0, perPixel = 0;
  std::istringstream(ProgramIconXpm[0]) >> width >> height >> colours >> perPixel;
  std::map<char, int> indexOf;
  if (width != Size || height != Size || perPixel != 1 || !ReadColours(colours, indexOf))
    return 1;

  // The colour bitmap (4 bits a pixel) and the transparency mask (1 bit a
  // pixel, set where the desktop shows through), both bottom row first.
  std::string colour, mask;
  for (int y = Size - 1; y >= 0; --y) {
    const char* row = ProgramIconXpm[1 + colours + y];
    for (int x = 0; x < Size; x += 2) {
      const int left = indexOf.at(row[x]), right = indexOf.at(row[x + 1]);
      colour += static_cast<char>(((left < 0 ? 0 : left) << 4) | (right < 0 ? 0 : right));
    }
    for (int x = 0; x < Size; x += 8) {
      unsigned bits = 0;
      for (int b = 0; b < 8; ++b)
        if (indexOf.at(row[x + b]) == Transparent) bits |= 0x80u >> b;
      mask += static_cast<char>(bits);
    }
  }

  std::string image;
  Put32(image, 40);        // BITMAPINFOHEADER
  Put32(image, Size);
  Put32(image, 2 * Size);  // colour bitmap and mask together
  Put16(image, 1);         // planes
  Put16(image, 4);         // bits a pixel
  Put32(image, 0);         // no compression
  Put32(image, static_cast<std::uint32_t>(colour.size() + mask.size()));
  Put32(image, 0);
  Put32(image, 0);
  Put32(image, 16);        // colours used
  Put32(image, 0);
  for (std::uint32_t rgb : Palette) Put32(image, rgb);  // blue, green, red, 0
  image += colour;
  image += mask;

  std::string file;
  Put16(file, 0);  // ICONDIR: reserved, type 1 (icon), one image
  Put16(file, 1);
  Put16(file, 1);
  file += static_cast<char>(Size);  // ICONDIRENTRY
  file += static_cast<char>(Size);
  file += static_cast<char>(16);
  file += static_cast<char>(0);
  Put16(file, 1);
  Put16(file, 4);
  Put32(file, static_cast<std::uint32_t>(image.size()));
  Put32(file, 6 + 16);
  file += image;

  std::ofstream out(argv[1], std::ios::binary);
  out << file;
  return out.good() ? 0 : 1;
}
