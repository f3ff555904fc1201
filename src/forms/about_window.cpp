/*
 * Builds the modal about dialog at a fixed size, with each widget placed by absolute coordinates
 * and no layout. All the work is done in the constructor, and the button closes the dialog through
 * accept.
 */
#include "forms/about_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/form_icons.h"
#include "moque_version.h"

namespace moque {

namespace {
// The object name is set apart from the text, so a label can be found by name whatever it shows.
QLabel* Label(QWidget* parent, const char* name, const char* text, const QRect& rect) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(rect);
  return label;
}
}  // namespace

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("窗口_关于"));
  setWindowTitle(QString::fromUtf8("关于 墨鹊"));
  setModal(true);
  setFixedSize(357, 268);

  // Every widget here has this window as its parent, so Qt deletes it with the window.
  图片框1 = new QLabel(this);
  图片框1->setObjectName(QStringLiteral("图片框1"));
  图片框1->setGeometry(16, 16, 100, 100);
  图片框1->setPixmap(AppPicture(100));

  // Left empty here; the constructor's last statement fills it.
  标签_版本 = Label(this, "标签_版本", "", {132, 18, 210, 18});
  标签_作者 = Label(this, "标签_作者", "作者：墨鹊工作室", {132, 44, 210, 18});
  标签_主页 = Label(this, "标签_主页", "主页：moque.example", {132, 70, 210, 18});
  标签_邮箱 = Label(this, "标签_邮箱", "邮箱：studio@moque.example", {132, 96, 210, 18});

  编辑框_声明 = new QPlainTextEdit(this);
  编辑框_声明->setObjectName(QStringLiteral("编辑框_声明"));
  编辑框_声明->setGeometry(16, 128, 325, 72);
  编辑框_声明->setReadOnly(true);
  编辑框_声明->setPlainText(QString::fromUtf8(
      "本软件免费使用，仅供下载您有权保存的公开相册。"
      "图片的版权归原作者所有，请勿用于商业用途。"
      "因使用本软件造成的任何后果，由使用者自行承担。"));

  标签_鸣谢 = Label(this, "标签_鸣谢", "感谢所有反馈问题、提出建议的朋友！", {16, 210, 325, 18});

  按钮1 = new QPushButton(QString::fromUtf8("确定"), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(261, 232, 80, 26);
  // As the default button it also answers the Enter key.
  按钮1->setDefault(true);
  connect(按钮1, &QPushButton::clicked, this, &QDialog::accept);

  // The version is set as the window is created.
  标签_版本->setText(QString::fromUtf8("版本：" MOQUE_VERSION));
}

}  // namespace moque
