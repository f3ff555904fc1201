/*
 * Shows a fixed help text in a read-only box inside a modal dialog of fixed size. HelpText builds
 * the text by itself, so it can be had without a window, and the constructor puts it into the box
 * and wires the button to accept.
 */
#include "forms/help_window.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace moque {

QString HelpText() {
  // Adjacent literals join without a separator, so a line ends only where \n is written; a
  // sentence may run over two literals.
  return QString::fromUtf8(
      "墨鹊相册批量下载器\n"
      "一次下载相册主人的全部相册：读出相册目录，勾选想要的相册，提取图片列表，"
      "然后多任务同时下载到本地文件夹（文件夹\\用户名\\相册名）。\n"
      "\n"
      "使用方法：\n"
      "1. 在“用户名”中填入相册主人的用户名，选择相册类型，点击放大镜按钮获取相册目录。\n"
      "2. 双击目录中的相册可提取该相册的图片；或勾选多个相册后点击“提取已勾选目录”。\n"
      "3. 选择保存文件夹、图片名和重名时的处理方式，选择下载模式后点击“开始”。\n"
      "4. 图片列表中双击可在浏览器中查看图片，右键可单张下载。\n"
      "5. 双击“信息输出”可清空信息；双击文件夹框可打开保存文件夹。\n"
      "\n"
      "注意:1.用户名写的是对方相册的用户名\n"
      "2.YUPOO相册注意区别是否VIP(即图片管家)\n"
      "\n"
      "用户名在相册地址中的位置，例如：\n"
      "  相册地址 http://lisa.yupoo.com/albums/  用户名为 lisa，选“Yupoo老相册”\n"
      "  相册地址 http://lisa.photo.163.com/  用户名为 lisa，选“163相册”\n"
      "\n"
      "更新记录：\n"
      "2.17  改进下载速度显示，多任务下载更稳定；最小化到托盘时给出提示。\n"
      "2.16  增加导出图片链接和单张下载。\n"
      "2.15  增加重名时的处理方式（重命名、覆盖、跳过）。\n"
      "2.10  支持七种相册类型，记住读取过的用户名。\n");
}

HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("窗口_帮助"));
  setWindowTitle(QString::fromUtf8("帮助"));
  setModal(true);
  setFixedSize(426, 368);

  编辑框1 = new QPlainTextEdit(this);
  // The names set here let the widgets be looked up through Qt.
  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(1, 1, 424, 296);
  编辑框1->setReadOnly(true);
  编辑框1->setPlainText(HelpText());

  按钮1 = new QPushButton(QString::fromUtf8("确定"), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(168, 318, 90, 28);
  // Enter presses this button, which closes the window.
  按钮1->setDefault(true);
  connect(按钮1, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace moque
