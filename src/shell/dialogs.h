// The file and folder dialogs, message boxes and the desktop hand-off, behind one object
// so that tests can answer them.
#pragma once
#include <QString>

class QWidget;

namespace moque {

// "文本文件(*.txt)|*.txt" (description|patterns pairs) as a Qt name filter.
QString QtNameFilter(const QString& pairs);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen folder, or "" when cancelled. Opens at initialFolder.
  virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& initialFolder);
  // The chosen file (the default suffix added when the name has none), or "" when cancelled.
  virtual QString ChooseSaveFile(QWidget* owner, const QString& title, const QString& filterPairs,
                                 const QString& defaultSuffix, const QString& initialFolder);
  virtual void MessageBox(QWidget* owner, const QString& text, const QString& title);
  // Opens a web address in the browser or a folder in the file manager.
  virtual void Open(const QString& target);
};

}  // namespace moque
