// The program's pictures, drawn rather than carried as files.
#pragma once
#include <QIcon>
#include <QPixmap>

namespace moque {

QPixmap AppPicture(int size);  // the program's icon: a photo card with a download arrow
QIcon AppIcon();
QIcon FetchIcon();   // 按钮_获取
QIcon DeleteIcon();  // 按钮_删除
QIcon WebIcon();     // 按钮_网页

}  // namespace moque
