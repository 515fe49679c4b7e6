// Writes the program's icon as a PNG file for the desktop's icon theme, from
// the same pixels the window shows.
#include <QImage>

#include "usbi2c_icon.xpm"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const QImage icon(ProgramIconXpm);
  return !icon.isNull() && icon.save(argv[1], "PNG") ? 0 : 1;
}
