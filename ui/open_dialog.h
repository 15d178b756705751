// File: ui/open_dialog.h
//
// TOpenDialog, the window's file-open dialog: one filter entry, names of files
// that do not exist accepted. It starts where front/open_dialog.h says: in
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

class QFileDialog;
class QWidget;

namespace ui {

class TOpenDialog {
 public:
  // `filter` is in Qt's form, "Текстовые (*.txt)"; only its name is shown.
  explicit TOpenDialog(QString filter);

  // Shows the dialog modally over `owner`, starting from `fieldPath`, the
  // path the user has in the window's field. Returns true when the user
  // confirmed a name, which FileName() then holds as a full path; false when
  // the dialog was cancelled, FileName() keeping the last confirmed path.
  bool Execute(QWidget* owner, const QString& fieldPath);

  // The full path confirmed last; empty before the first confirmation.
  const QString& FileName() const { return fileName_; }

 private:
  std::unique_ptr<QFileDialog> MakeDialog(QWidget* owner, const QString& fieldPath) const;

  QString filter_;
  QString fileName_;
};

}  // namespace ui
