// The help window: a fixed help text and "确定".
#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace moque {

QString HelpText();

class HelpWindow : public QDialog {
 public:
  explicit HelpWindow(QWidget* owner);

  QPlainTextEdit* 编辑框1;
  QPushButton* 按钮1;
};

}  // namespace moque
