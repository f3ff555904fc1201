// Writes the program's icon as data/icons/moque-<size>.png in every size the icon theme uses.
// The PNGs are kept in the repository; run this again when AppPicture() changes:
//   cmake --build build --target moque_render_icons
//   QT_QPA_PLATFORM=offscreen build/moque_render_icons data/icons
// data/icons/moque.svg, the scalable icon, is the same drawing written by hand.
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <cstdio>

#include "forms/form_icons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: moque_render_icons FOLDER\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString file = folder + QStringLiteral("/moque-%1.png").arg(size);
    if (!moque::AppPicture(size).save(file, "PNG")) {
      std::fprintf(stderr, "moque_render_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
