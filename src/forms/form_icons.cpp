/*
 * Draws the program's icons with QPainter at the moment they are asked for. The application
 * picture is designed on a 100 by 100 grid and the button icons on a 16 by 16 grid; the painter is
 * scaled from the grid to the pixel size, so the shapes use grid units throughout. The functions
 * that return a QIcon gather separate drawings at several sizes.
 */
#include "forms/form_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace moque {

namespace {

const QColor kInk(0x1f, 0x4e, 0x86);
const QColor kInkLight(0x3a, 0x7b, 0xc8);
const QColor kAccent(0xf0, 0x8a, 0x24);

template <class Paint>
QPixmap Draw(int size, Paint paint) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 32 the scale is 2, so a pen 1.2 units wide covers 2.4 pixels.
  p.scale(size / 16.0, size / 16.0);
  paint(p);
  return pixmap;
}

template <class Paint>
QIcon SmallIcon(Paint paint) {
  QIcon icon;
  // Each size is drawn anew, which keeps edges sharper than enlarging the 16 pixel drawing.
  for (int size : {16, 32}) icon.addPixmap(Draw(size, paint));
  return icon;
}

}  // namespace

QPixmap AppPicture(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 100.0, size / 100.0);

  QLinearGradient back(0, 0, 0, 100);
  back.setColorAt(0, kInkLight);
  back.setColorAt(1, kInk);
  // Stays in force to the end, so all the shapes below are filled without an outline.
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(4, 4, 92, 92), 18, 18);

  // A photo card, slightly turned.
  p.save();
  // Moving the origin first makes the card turn about its own centre; its shapes therefore have
  // coordinates around (0, 0).
  p.translate(48, 46);
  p.rotate(-8);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(-30, -24, 60, 48), 4, 4);
  p.setBrush(QColor(0xcf, 0xe6, 0xf7));
  p.drawRect(QRectF(-25, -19, 50, 32));
  p.setBrush(QColor(0xf6, 0xc3, 0x3b));
  p.drawEllipse(QPointF(13, -10), 5, 5);
  QPainterPath hills;
  hills.moveTo(-25, 13);
  hills.lineTo(-10, -6);
  hills.lineTo(2, 6);
  hills.lineTo(10, -1);
  hills.lineTo(25, 13);
  hills.closeSubpath();
  p.setBrush(QColor(0x3f, 0x9a, 0x6b));
  p.drawPath(hills);
  // Back to the upright grid, or the badge would be shifted and turned with the card.
  p.restore();

  // The download badge.
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(72, 72), 17, 17);
  QPainterPath arrow;
  arrow.moveTo(68, 60);
  arrow.lineTo(76, 60);
  arrow.lineTo(76, 70);
  arrow.lineTo(82, 70);
  arrow.lineTo(72, 82);
  arrow.lineTo(62, 70);
  arrow.lineTo(68, 70);
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  return pixmap;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(AppPicture(size));
  return icon;
}

QIcon FetchIcon() {
  return SmallIcon([](QPainter& p) {
    // A magnifier over a list: "read the album list".
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xe8, 0xf2, 0xfc));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(kAccent, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at the rim: the circle's edge on the diagonal lies at about 6.5 + 4.5 ×
    // 0.71 = 9.7.
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
  });
}

QIcon DeleteIcon() {
  return SmallIcon([](QPainter& p) {
    p.setPen(QPen(QColor(0xc8, 0x3a, 0x32), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  });
}

QIcon WebIcon() {
  return SmallIcon([](QPainter& p) {
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(0xd6, 0xeb, 0xfb));
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 2.6, 6);
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    // At y = 5 the circle reaches from about 2.8 to 13.2, so this line ends just inside it.
    p.drawLine(QPointF(3, 5), QPointF(13, 5));
    p.drawLine(QPointF(3, 11), QPointF(13, 11));
  });
}

}  // namespace moque
