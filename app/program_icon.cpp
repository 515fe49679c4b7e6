/*
 * Builds the icon from compiled-in XPM data; QPixmap needs the application object first.
 */
#include "program_icon.h"

#include <QPixmap>

#include "usbi2c_icon.xpm"

QIcon ProgramIcon() { return QIcon(QPixmap(ProgramIconXpm)); }
