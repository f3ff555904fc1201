/*
 * Holds the hover texts in one table keyed by control and applies them to the main window's
 * widgets in table order.
 */
#include "shell/tooltips.h"

#include <QWidget>

#include "forms/main_window.h"

namespace moque {

const std::vector<std::pair<Control, const char*>>& ToolTipTexts() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<std::pair<Control, const char*>> texts = {
      {Control::编辑框_目录, "双击此处打开目录"},
      {Control::按钮_获取, "开始获取相册"},
      {Control::按钮_删除, "删除记录"},
      {Control::组合框_用户名, "填入相册用户名"},
      {Control::组合框_相册类型, "选择要下载的相册类型"},
      {Control::按钮_网页, "用默认浏览器打开"},
      {Control::按钮_浏览, "选择要保存的文件夹"},
      {Control::按钮_导出, "将已提取图片网址保存到记事本"},
      {Control::按钮_迅雷, "调用迅雷下载已提取图片网址"},
      {Control::组合框_下载, "请选择下载模式：1.下载已勾选的相册目录列表  2.下载已经提取的图片列表"},
      {Control::标签7, "同时下载最大任务数量"},
      {Control::编辑框_任务数, "同时下载最大任务数量"},
      {Control::超级链接框1, "点击浏览相册导航网站，发现更多精彩相册"},
      {Control::超级链接框2, "点击浏览墨鹊吧官方博客"},
      {Control::超级链接框3, "点此去网站查看最新版本"},
  };
  return texts;
}

void AddToolTips(MainWindow& window) {
  for (const auto& [control, text] : ToolTipTexts()) {
    // Controls for which the window returns no widget are skipped. The table holds UTF-8 bytes,
    // hence the explicit conversion.
    if (QWidget* widget = window.ControlWidget(control)) widget->setToolTip(QString::fromUtf8(text));
  }
}

}  // namespace moque
