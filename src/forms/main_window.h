// The main window's form: every control with its form name as object name, at the form's
// position and size. It holds no program logic; the desktop program wires the handlers.
#pragma once
#include <QMainWindow>

// moc reads no identifiers outside ASCII: the form names stay out of its sight.
#ifndef Q_MOC_RUN
#include "moque_version.h"
#include "state/control_window.h"
#endif

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeView;

namespace moque {

class FormTabWidget;

inline constexpr const char* kMainTitle = "墨鹊相册批量下载器  " MOQUE_VERSION;
inline constexpr int kStatusParts = 7;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

#ifndef Q_MOC_RUN
  // The control of a form name; nullptr for the timer, which is not a widget.
  QWidget* ControlWidget(Control c) const;
  QLabel* StatusPart(int part) const;  // nullptr out of range

  QLabel* 标签1;
  QComboBox* 组合框_用户名;
  QLabel* 标签2;
  QComboBox* 组合框_相册类型;
  QPushButton* 按钮_获取;
  QPushButton* 按钮_删除;
  QPushButton* 按钮_网页;
  QLabel* 超级链接框1;
  QLabel* 超级链接框2;
  QLabel* 超级链接框3;
  FormTabWidget* 选择夹;
  QTreeView* 超级列表框1;
  QCheckBox* 复选框_全选;
  QCheckBox* 复选框_只下载新图片;
  QPushButton* 按钮_提取;
  QTreeView* 超级列表框2;
  QPushButton* 按钮_导出;
  QPushButton* 按钮_迅雷;
  QGroupBox* 分组框6;
  QLabel* 标签5;
  QLineEdit* 编辑框_目录;
  QPushButton* 按钮_浏览;
  QLabel* 标签6;
  QComboBox* 组合框_图片名;
  QLabel* 标签4;
  QComboBox* 组合框_重命名;
  QLabel* 标签7;
  QLineEdit* 编辑框_任务数;
  QLabel* 标签3;
  QLineEdit* 编辑框_前缀;
  QLabel* 标签9;
  QLineEdit* 编辑框_后缀;
  QGroupBox* 分组框1;
  QComboBox* 组合框_下载;
  QPushButton* 按钮_下载;
  QPushButton* 按钮_停止;
  QGroupBox* 分组框4;
  QPlainTextEdit* 编辑框_信息输出;
  QProgressBar* 进度条_2;
  QLabel* 标签_进度2;
  QStatusBar* 状态条;
  QTimer* 时钟_全局速度;

  // Menus: "帮助" in the bar; "托" (tray) and "右键" (picture list) pop up.
  QMenu* 帮助菜单;
  QMenu* 托;
  QMenu* 右键;
  QAction* 帮助信息;
  QAction* 关于;
  QAction* 显示主程序;
  QAction* 同步已下载的相册;  // the recorded albums' new pictures
  QAction* 最小化;
  QAction* 退出;
  QAction* 单张下载;
#endif

 signals:
  void closeRequested();
  void minimised();          // the window has just entered the minimised state
  void logDoubleClicked();    // 编辑框_信息输出
  void folderDoubleClicked(); // 编辑框_目录

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildTopRow(QWidget* client);
  void BuildTabs(QWidget* client);
  void BuildSettings(QWidget* client);
  void BuildDownload(QWidget* client);
  void BuildStatusBar();
  void BuildMenus();

  QLabel* statusParts_[kStatusParts] = {};
};

// Links of the three hyperlinks.
inline constexpr const char* kDirectoryLink = "https://moque.example/albums/";
inline constexpr const char* kBlogLink = "https://moque.example/blog/";
inline constexpr const char* kUpdateLink = "https://moque.example/download/";

}  // namespace moque
