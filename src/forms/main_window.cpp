/*
 * Builds the main window's form once, in the constructor, at fixed pixel positions, and stores
 * each control in the public member of its name. Small helpers create and name the widgets; the
 * Build functions place them area by area, and BuildDownload relies on controls BuildSettings has
 * already made. No handler is attached here beyond forwarding: double clicks, minimising and the
 * close request leave as signals, and DesktopApp connects those and the controls' own. Code that
 * knows a control by its Control value or status part number gets the widget through ControlWidget
 * and StatusPart.
 */
#include "forms/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include "forms/cell_text_delegate.h"
#include "forms/list_tree_view.h"
#include "forms/form_icons.h"
#include "forms/form_widgets.h"

namespace moque {

namespace {

// W needs a constructor that takes just the parent. The parent owns the result, so callers keep
// plain pointers and delete nothing. The rect is in the parent's coordinates, as x, y, width,
// height.
template <class W>
W* Make(QWidget* parent, const char* name, const QRect& rect) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(rect);
  return widget;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, const QRect& rect) {
  auto* label = Make<QLabel>(parent, name, rect);
  label->setText(QString::fromUtf8(text));
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, const QRect& rect) {
  auto* button = Make<QPushButton>(parent, name, rect);
  button->setText(QString::fromUtf8(text));
  return button;
}

QPushButton* PictureButton(QWidget* parent, const char* name, const QIcon& icon, const QRect& rect) {
  auto* button = Make<QPushButton>(parent, name, rect);
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  // A dynamic property, which a style sheet can select on. It is set while the form is built,
  // because Qt does not restyle a polished widget by itself when such a property changes later.
  button->setProperty("picture", true);
  return button;
}

QComboBox* DropDown(QWidget* parent, const char* name, std::initializer_list<const char*> items,
                    const QRect& rect) {
  auto* box = Make<QComboBox>(parent, name, rect);
  for (const char* item : items) box->addItem(QString::fromUtf8(item));
  return box;
}

// Target and caption go into the HTML unescaped, so both must be free of markup characters. The
// arg call with two strings fills %1 and %2 in one pass, so a percent sign followed by a digit in
// the target is not taken for a place marker. Clicks open the target outside the program, with no
// handler to connect.
QLabel* Link(QWidget* parent, const char* name, const char* caption, const char* target, const QRect& rect) {
  auto* label = Make<QLabel>(parent, name, rect);
  label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(target), QString::fromUtf8(caption)));
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return label;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title, const QRect& rect) {
  auto* group = Make<QGroupBox>(parent, name, rect);
  group->setTitle(QString::fromUtf8(title));
  return group;
}

// A report-style list view: whole rows selected, no tree decoration, fixed column widths.
QTreeView* ListView(QWidget* page, const char* name, const QRect& rect) {
  // Make is not used here because controls on the tab pages get their rect through
  // FormTabWidget::Place rather than setGeometry.
  auto* view = new ListTreeView(page);
  view->setObjectName(QString::fromUtf8(name));
  FormTabWidget::Place(view, rect);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  // The view may take one row's height for all of them, which spares measuring each row of a long
  // list. It holds only while no row needs a different height.
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A stretched last column would ignore the width DesktopApp gives it.
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  // Lets a column be dragged down to 12 pixels instead of the style's own minimum.
  view->header()->setMinimumSectionSize(12);
  // setItemDelegate does not take ownership; the view as parent is what deletes the delegate.
  view->setItemDelegate(new CellTextDelegate(view));
  return view;
}

}  // namespace

// BuildSettings must run before BuildDownload, which puts a check box into 分组框6 and watches
// 编辑框_目录. The other Build calls depend only on the client widget or the window itself.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("窗口_启动窗口"));
  setWindowTitle(QString::fromUtf8(kMainTitle));
  setWindowIcon(AppIcon());

  // Positions in the Build functions count from this widget's corner, which lies below the menu
  // bar, not from the window's.
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  BuildTopRow(client);
  BuildTabs(client);
  BuildSettings(client);
  BuildDownload(client);
  BuildStatusBar();
  BuildMenus();

  // Gets no interval and is not started here; DesktopApp connects its timeout to the speed report.
  时钟_全局速度 = new QTimer(this);
  时钟_全局速度->setObjectName(QStringLiteral("时钟_全局速度"));

  // The form's controls keep their places, so the window keeps its size.
  move(50, 50);
  // The height includes the menu bar and the status bar. The lowest control, the tab widget, ends
  // at 40 + 314 = 354, and the status bar takes 20, so 41 pixels are left for the menu bar. The
  // rightmost label ends at 529 + 36 = 565 of 570.
  setFixedSize(570, 415);
}

// Places differ from the original form only where a text the program shows would be cut
// with the skin's font: the kind box, the task count, the percentage and speed parts.
void MainWindow::BuildTopRow(QWidget* client) {
  标签1 = Label(client, "标签1", "用户名：", {8, 13, 48, 16});
  组合框_用户名 = Make<QComboBox>(client, "组合框_用户名", {56, 11, 109, 20});
  组合框_用户名->setEditable(true);
  // Pressing Enter in the box does not add the typed text to its list; entries come only from
  // code.
  组合框_用户名->setInsertPolicy(QComboBox::NoInsert);
  // The name read is the name typed: no inline completion from the remembered users.
  组合框_用户名->setCompleter(nullptr);
  标签2 = Label(client, "标签2", "相册类型：", {168, 13, 56, 16});
  组合框_相册类型 = Make<QComboBox>(client, "组合框_相册类型", {227, 11, 104, 20});
  // The three buttons are 26 wide but start 25 apart (336, 361, 386), so each overlaps its
  // neighbour by one pixel.
  按钮_获取 = PictureButton(client, "按钮_获取", FetchIcon(), {336, 8, 26, 24});
  按钮_删除 = PictureButton(client, "按钮_删除", DeleteIcon(), {361, 8, 26, 24});
  按钮_网页 = PictureButton(client, "按钮_网页", WebIcon(), {386, 8, 26, 24});
  超级链接框1 = Link(client, "超级链接框1", "导航", kDirectoryLink, {451, 14, 24, 16});
  超级链接框2 = Link(client, "超级链接框2", "官方博客", kBlogLink, {481, 14, 48, 16});
  超级链接框3 = Link(client, "超级链接框3", "更新", kUpdateLink, {534, 14, 24, 16});
}

// The pages are created without a parent and become the tab widget's with addTab. The order of the
// addTab calls sets the tab indexes: albums 0, pictures 1.
void MainWindow::BuildTabs(QWidget* client) {
  选择夹 = Make<FormTabWidget>(client, "选择夹", {8, 40, 280, 314});
  auto* albums = new QWidget;
  albums->setObjectName(QStringLiteral("选择夹_目录"));
  auto* photos = new QWidget;
  photos->setObjectName(QStringLiteral("选择夹_图片"));
  选择夹->addTab(albums, QString::fromUtf8("目录［双击列表提取］"));
  选择夹->addTab(photos, QString::fromUtf8("图片［双击网页查看］"));

  超级列表框1 = ListView(albums, "超级列表框1", {0, 20, 279, 265});
  复选框_全选 = new QCheckBox(QString::fromUtf8("全选"), albums);
  复选框_全选->setObjectName(QStringLiteral("复选框_全选"));
  FormTabWidget::Place(复选框_全选, {8, 293, 44, 14});
  按钮_提取 = new QPushButton(QString::fromUtf8("提取已勾选目录"), albums);
  按钮_提取->setObjectName(QStringLiteral("按钮_提取"));
  FormTabWidget::Place(按钮_提取, {137, 290, 136, 19});

  超级列表框2 = ListView(photos, "超级列表框2", {0, 20, 279, 265});
  // With this policy a right click emits customContextMenuRequested, which DesktopApp listens for;
  // under the default policy the signal is not sent.
  超级列表框2->setContextMenuPolicy(Qt::CustomContextMenu);
  按钮_导出 = new QPushButton(QString::fromUtf8("导出图片链接"), photos);
  按钮_导出->setObjectName(QStringLiteral("按钮_导出"));
  FormTabWidget::Place(按钮_导出, {7, 290, 131, 19});
  按钮_迅雷 = new QPushButton(QString::fromUtf8("调用迅雷下载"), photos);
  按钮_迅雷->setObjectName(QStringLiteral("按钮_迅雷"));
  FormTabWidget::Place(按钮_迅雷, {142, 290, 131, 19});
}

// The controls are children of the group box, so their positions count from its corner: 编辑框_目录 at
// (56, 14) in a box at (296, 40) lands at (352, 54) in the client widget.
void MainWindow::BuildSettings(QWidget* client) {
  分组框6 = Group(client, "分组框6", "设置：", {296, 40, 259, 128});
  标签5 = Label(分组框6, "标签5", "文件夹：", {7, 17, 46, 14});
  编辑框_目录 = Make<QLineEdit>(分组框6, "编辑框_目录", {56, 14, 176, 20});
  按钮_浏览 = Button(分组框6, "按钮_浏览", "…", {232, 15, 18, 18});
  按钮_浏览->setProperty("narrow", true);
  标签6 = Label(分组框6, "标签6", "图片名：", {6, 39, 46, 14});
  // A box that is not editable selects the first item added to it, so the recommended choice comes
  // first. Handlers that go by index depend on this order.
  组合框_图片名 = DropDown(分组框6, "组合框_图片名", {"使用下载序号(推荐)", "使用原文件名", "使用图片标题"},
                          {56, 37, 196, 20});
  标签4 = Label(分组框6, "标签4", "重名时：", {6, 62, 46, 14});
  组合框_重命名 = DropDown(分组框6, "组合框_重命名", {"重命名(推荐)", "覆盖", "跳过"}, {56, 60, 95, 20});
  标签7 = Label(分组框6, "标签7", "任务数：", {160, 61, 48, 16});
  编辑框_任务数 = Make<QLineEdit>(分组框6, "编辑框_任务数", {208, 60, 44, 20});
  // Set before DesktopApp connects textChanged, so this default triggers no handler.
  编辑框_任务数->setText(QStringLiteral("5"));
  编辑框_任务数->setAlignment(Qt::AlignCenter);
  标签3 = Label(分组框6, "标签3", "前缀：", {6, 86, 32, 14});
  编辑框_前缀 = Make<QLineEdit>(分组框6, "编辑框_前缀", {42, 83, 81, 20});
  标签9 = Label(分组框6, "标签9", "后缀：", {132, 85, 32, 14});
  编辑框_后缀 = Make<QLineEdit>(分组框6, "编辑框_后缀", {169, 83, 81, 20});
}

void MainWindow::BuildDownload(QWidget* client) {
  // Pictures the download archive holds are not fetched again.
  复选框_只下载新图片 = new QCheckBox(QString::fromUtf8("只下载新图片"), 分组框6);
  // Its row starts at 106, just under the prefix and suffix fields, which end at 83 + 20 = 103,
  // and ends at 122 inside the group's height of 128.
  复选框_只下载新图片->setObjectName(QStringLiteral("复选框_只下载新图片"));
  复选框_只下载新图片->setGeometry(6, 106, 160, 16);
  分组框1 = Group(client, "分组框1", "下载：", {296, 170, 259, 46});
  组合框_下载 = DropDown(分组框1, "组合框_下载", {"下载已勾选相册列表", "下载已提取图片列表"}, {6, 16, 143, 20});
  按钮_下载 = Button(分组框1, "按钮_下载", "开始", {153, 15, 45, 22});
  按钮_停止 = Button(分组框1, "按钮_停止", "停止", {202, 15, 48, 22});
  // There is nothing to stop until a download has been started.
  按钮_停止->setEnabled(false);

  分组框4 = Group(client, "分组框4", "信息输出：", {296, 219, 259, 113});
  编辑框_信息输出 = Make<QPlainTextEdit>(分组框4, "编辑框_信息输出", {7, 16, 245, 89});
  编辑框_信息输出->setReadOnly(true);
  编辑框_信息输出->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Mouse events over a QPlainTextEdit go to its viewport, so that is what must be watched. A line
  // edit receives its own, so the second watcher gets the widget itself.
  auto* logWatcher = new DoubleClickWatcher(编辑框_信息输出->viewport(), this);
  connect(logWatcher, &DoubleClickWatcher::doubleClicked, this, &MainWindow::logDoubleClicked);
  auto* folderWatcher = new DoubleClickWatcher(编辑框_目录, this);
  connect(folderWatcher, &DoubleClickWatcher::doubleClicked, this, &MainWindow::folderDoubleClicked);

  进度条_2 = Make<QProgressBar>(client, "进度条_2", {297, 337, 229, 13});
  进度条_2->setRange(0, 100);
  进度条_2->setValue(0);
  // The percentage is shown by the label to the right of the bar instead.
  进度条_2->setTextVisible(false);
  标签_进度2 = Label(client, "标签_进度2", "0%", {529, 338, 36, 12});
}

void MainWindow::BuildStatusBar() {
  状态条 = new QStatusBar(this);
  状态条->setObjectName(QStringLiteral("状态条"));
  状态条->setSizeGripEnabled(false);
  状态条->setFixedHeight(20);
  setStatusBar(状态条);
  // The parts sit side by side at their widths, without the bar's own spacing.
  auto* parts = new QWidget(状态条);
  parts->setObjectName(QStringLiteral("状态条_分栏"));
  auto* row = new QHBoxLayout(parts);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Both arrays are indexed by part number and must be changed together. A positive width is
  // fixed; any other value lets the part take the space left over. The fixed ones add up to 40 +
  // 160 + 55 + 45 + 65 + 90 = 455, leaving at most 115 of the window's 570 for the last.
  static const int kWidths[kStatusParts] = {40, 160, 55, 45, 65, 90, -1};
  static const char* kTexts[kStatusParts] = {"相册：", "", "目录数：", "", "下载速度：", "", "  By：墨鹊工作室"};
  for (int i = 0; i < kStatusParts; ++i) {
    auto* part = new QLabel(QString::fromUtf8(kTexts[i]), parts);
    part->setObjectName(QStringLiteral("状态条_%1").arg(i));
    if (kWidths[i] > 0) {
      part->setFixedWidth(kWidths[i]);
      row->addWidget(part);
    } else {
      row->addWidget(part, 1);
    }
    statusParts_[i] = part;
  }
  // The stretch of 1 gives the row the bar's full width; without it the last part would have no
  // spare room to grow into.
  状态条->addWidget(parts, 1);
}

void MainWindow::BuildMenus() {
  帮助菜单 = menuBar()->addMenu(QString::fromUtf8("帮助"));
  帮助菜单->setObjectName(QStringLiteral("帮助"));
  帮助信息 = 帮助菜单->addAction(QString::fromUtf8("帮助信息"));
  关于 = 帮助菜单->addAction(QString::fromUtf8("关于"));

  // The window as parent only gives this menu an owner; it does not appear in the menu bar.
  // DesktopApp hands it to the tray icon.
  托 = new QMenu(QString::fromUtf8("托"), this);
  托->setObjectName(QStringLiteral("托"));
  显示主程序 = 托->addAction(QString::fromUtf8("显示主程序"));
  最小化 = 托->addAction(QString::fromUtf8("最小化"));
  同步已下载的相册 = 托->addAction(QString::fromUtf8("同步已下载的相册"));
  托->addSeparator();
  退出 = 托->addAction(QString::fromUtf8("退出"));

  右键 = new QMenu(QString::fromUtf8("右键"), this);
  右键->setObjectName(QStringLiteral("右键"));
  单张下载 = 右键->addAction(QString::fromUtf8("单张下载"));
}

// The switch has no default, so a compiler that checks enum switches can point out a Control value
// added without a case. Callers must be ready for a null result.
QWidget* MainWindow::ControlWidget(Control c) const {
  switch (c) {
    case Control::标签1: return 标签1;
    case Control::组合框_用户名: return 组合框_用户名;
    case Control::标签2: return 标签2;
    case Control::组合框_相册类型: return 组合框_相册类型;
    case Control::按钮_获取: return 按钮_获取;
    case Control::按钮_删除: return 按钮_删除;
    case Control::按钮_网页: return 按钮_网页;
    case Control::超级链接框1: return 超级链接框1;
    case Control::超级链接框2: return 超级链接框2;
    case Control::超级链接框3: return 超级链接框3;
    case Control::选择夹: return 选择夹;
    case Control::超级列表框1: return 超级列表框1;
    case Control::复选框_全选: return 复选框_全选;
    case Control::按钮_提取: return 按钮_提取;
    case Control::超级列表框2: return 超级列表框2;
    case Control::按钮_导出: return 按钮_导出;
    case Control::按钮_迅雷: return 按钮_迅雷;
    case Control::分组框6: return 分组框6;
    case Control::标签5: return 标签5;
    case Control::编辑框_目录: return 编辑框_目录;
    case Control::按钮_浏览: return 按钮_浏览;
    case Control::标签6: return 标签6;
    case Control::组合框_图片名: return 组合框_图片名;
    case Control::标签4: return 标签4;
    case Control::组合框_重命名: return 组合框_重命名;
    case Control::标签7: return 标签7;
    case Control::编辑框_任务数: return 编辑框_任务数;
    case Control::标签3: return 标签3;
    case Control::编辑框_前缀: return 编辑框_前缀;
    case Control::标签9: return 标签9;
    case Control::编辑框_后缀: return 编辑框_后缀;
    case Control::分组框1: return 分组框1;
    case Control::组合框_下载: return 组合框_下载;
    case Control::按钮_下载: return 按钮_下载;
    case Control::按钮_停止: return 按钮_停止;
    case Control::分组框4: return 分组框4;
    case Control::编辑框_信息输出: return 编辑框_信息输出;
    case Control::进度条_2: return 进度条_2;
    case Control::标签_进度2: return 标签_进度2;
    case Control::状态条: return 状态条;
    case Control::时钟_全局速度: return nullptr;
    case Control::复选框_只下载新图片: return 复选框_只下载新图片;
  }
  return nullptr;
}

// With kStatusParts at 7, parts 0 to 6 give a label, while -1 and 7 give nullptr instead of
// reading outside the array.
QLabel* MainWindow::StatusPart(int part) const {
  return part >= 0 && part < kStatusParts ? statusParts_[part] : nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing is never refused; the program decides how it ends.
  event->ignore();
  // The window stays open after this. What ends the program is the slot connected here,
  // DesktopApp::Exit.
  emit closeRequested();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The same event also arrives when the window is restored or maximised, hence the second test.
  // Slots run inside this event handler, so one that hides the window should put that off, as
  // MinimizeToTray does.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) emit minimised();
}

}  // namespace moque
