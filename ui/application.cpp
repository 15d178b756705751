#include "ui/application.h"

#include <string>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "engine/errors.h"

namespace ui {

QString FromTarget(std::string_view text) {
  const std::string utf8 = engine::TargetToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToTarget(const QString& text) {
  return engine::WideToTarget(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void SetApplicationTitle(std::string_view title) {
  // The application name, not the display name: Qt appends a display name to
  // every window title on X11, and the main window's title must stay its own.
  QCoreApplication::setApplicationName(FromTarget(title));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
}

std::string ApplicationTitleText() { return ToTarget(QCoreApplication::applicationName()); }

void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
  QMessageBox box;
  box.setWindowTitle(FromTarget(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(FromTarget(text));
  switch (icon) {
    case BoxIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case BoxIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
  }
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowException(const std::exception& failure) {
  std::string message;
  if (const auto* own = dynamic_cast<const engine::Exception*>(&failure)) {
    message = own->Message();
  } else {
    message = ToTarget(QString::fromUtf8(failure.what()));
  }
  ShowMessageBox(WithFinalPeriod(std::move(message)), ApplicationTitleText(), BoxIcon::Error);
}

}  // namespace ui
