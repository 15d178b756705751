// Program start: the application, its title, the main window, the event loop.
#include <csignal>

#include <QApplication>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  // Under a file-size limit the system would end the program at the write
  // that crosses it; ignored, the write fails and the run reports it.
  std::signal(SIGXFSZ, SIG_IGN);
  // Running out of memory fails the file or the click in hand, and never
  // ends the program with an abort.
  ui::InstallMemoryReserve();
  QApplication application(argc, argv);
  ui::LoadQtRussianTexts();
  ui::SetApplicationTitle(ui::ApplicationTitle);
  ui::TForm1 form1;
  form1.show();
  // A file manager's "Open with" names the files, every one selected; Qt
  // has taken out the options that are its own. Taken once the window is up, so that a box
  // has a window to stand over.
  const QStringList files = QCoreApplication::arguments().mid(1);
  QMetaObject::invokeMethod(&form1, [&form1, files] { form1.OpenFiles(files); }, Qt::QueuedConnection);
  return application.exec();
}
