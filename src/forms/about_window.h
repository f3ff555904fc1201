// The about window: picture, version, contact data, a notice and "确定".
#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace moque {

class AboutWindow : public QDialog {
 public:
  explicit AboutWindow(QWidget* owner);

  QLabel* 图片框1;
  QLabel* 标签_版本;
  QLabel* 标签_作者;
  QLabel* 标签_主页;
  QLabel* 标签_邮箱;
  QPlainTextEdit* 编辑框_声明;
  QLabel* 标签_鸣谢;
  QPushButton* 按钮1;
};

}  // namespace moque
