// File: ui/open_dialog.h
//
// TOpenDialog, the window's file-open dialog: the text files' filter, chosen,
// and every file's; names of files that do not exist accepted; several files
// picked at once (Ctrl- and Shift-click) for a batch. It starts where front/open_dialog.h says: in
// the folder of the path in Edit1, else in that of the name confirmed last,
// else in the user's home; in the last name's folder, its name field holds
// that name, so that picking it or a neighbour is quick. Its texts are Qt's,
// Russian once LoadQtRussianTexts has run (ui/application.h). The list's
// size, type and date columns are as wide as their Russian texts, and the
// dialog as wide as it takes to show every column whole, within the screen.
// What Qt's dialog remembers (history, last folder) is kept for the run
// only: nothing is read from or written to the user's settings.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace ui {

class TOpenDialog {
 public:
  // `filters` are in Qt's form, "Текстовые (*.txt)", the first chosen;
  // only their names are shown.
  explicit TOpenDialog(QStringList filters);

  // Shows the dialog modally over `owner`, starting from `fieldPath`, the
  // path the user has in the window's field. Returns true when the user
  // confirmed a name, which FileName() then holds as a full path, or
  // several, which Files() holds; false when the dialog was cancelled,
  // FileName() keeping the last confirmed path.
  bool Execute(QWidget* owner, const QString& fieldPath);

  // The full path confirmed last, the first of several; empty before the
  // first confirmation.
  const QString& FileName() const { return fileName_; }
  // The full paths confirmed last, in the order the dialog gives them.
  const QStringList& Files() const { return files_; }

 private:
  std::unique_ptr<QFileDialog> MakeDialog(QWidget* owner, const QString& fieldPath) const;

  QStringList filters_;
  QString fileName_;
  QStringList files_;
};

}  // namespace ui
