/*
 * Applies style, font, palette and style sheet to the whole application. The order matters: the
 * resources are registered before the sheet is read from them, and the style is set before the
 * palette that starts from its standard colours.
 */
#include "shell/skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// Outside any namespace, as Qt's resource initialisation needs it.
static void InitSkinResources() { Q_INIT_RESOURCE(moque); }

namespace moque {

void InstallSkin(QApplication& app) {
  InitSkinResources();
  // create returns null when the style is not available, and the current style then stays.
  // setStyle takes ownership of the new one.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

  // The form was laid out for a 12-pixel CJK face; keep the text at that size on any screen.
  QFont font;
  // Qt tries the families in this order, so the generic one at the end is the last resort.
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Source Han Sans SC"),
                    QStringLiteral("Sans Serif")});
  font.setPixelSize(12);
  app.setFont(font);

  // Roles not set below keep the style's standard colours. Each setColor here covers the active,
  // inactive and disabled groups alike.
  QPalette palette = app.style()->standardPalette();
  palette.setColor(QPalette::Window, QColor(0xee, 0xf3, 0xf9));
  palette.setColor(QPalette::WindowText, QColor(0x1d, 0x2b, 0x3a));
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf7, 0xfc));
  palette.setColor(QPalette::Button, QColor(0xe6, 0xee, 0xf7));
  palette.setColor(QPalette::ButtonText, QColor(0x15, 0x36, 0x5e));
  palette.setColor(QPalette::Highlight, QColor(0x3a, 0x7b, 0xc8));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x1f, 0x5f, 0xb0));
  palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
  palette.setColor(QPalette::ToolTipText, QColor(0x33, 0x33, 0x33));
  app.setPalette(palette);

  QFile sheet(QStringLiteral(":/moque/skin.qss"));
  // If the sheet cannot be opened, the program goes on with style, font and palette alone.
  if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

}  // namespace moque
