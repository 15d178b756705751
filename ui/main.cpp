// Program start: the application, its title, the main window, the event loop.
#include <QApplication>

#include "ui/application.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  ui::SetApplicationTitle(ui::ApplicationTitle);
  ui::TForm1 form1;
  form1.show();
  return application.exec();
}
