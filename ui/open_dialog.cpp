#include "ui/open_dialog.h"

#include <iterator>
#include <utility>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include "front/open_dialog.h"

namespace ui {
namespace {

// Qt's file dialog reads its history, last folder and view from the user's
// QtProject.conf when it is made, and writes them back when it goes. The
// program keeps no settings, so Qt's user settings live in a folder of this
// run's own, removed when the program ends: a dialog still starts where the
// last one of the run left off, and nothing reaches the next run or the
// user's configuration. Should no temporary folder be possible, Qt keeps its
// usual place.
void KeepQtSettingsWithinTheRun() {
  static const QTemporaryDir folder;
  if (!folder.isValid()) return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

// Returns a file size as the Russian listing shows it: whole bytes with the
// noun's Russian plural ("1 байт", "2 байта", "5 байт", "21 байт"), larger
// sizes in binary units with two decimals in the default locale ("4,88 КиБ").
QString SizeText(qint64 bytes) {
  if (bytes < 1024) {
    const qint64 lastTwo = bytes % 100;
    const qint64 last = bytes % 10;
    const char* noun = (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "байта" : "байт";
    return QString::number(bytes) + QLatin1Char(' ') + QString::fromUtf8(noun);
  }
  static const char* const Units[] = {"КиБ", "МиБ", "ГиБ", "ТиБ", "ПиБ", "ЭиБ"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(Units)) {
    value /= 1024;
    ++unit;
  }
  return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') + QString::fromUtf8(Units[unit]);
}

// Qt's file model writes sizes and dates in the system's locale, whatever
// the default one, and Qt's Russian locale data names no binary unit: the
// dialog's list shows them through this model, in the default locale.
// Sorting still goes to Qt's model, by the sizes and dates themselves.
class TLocalListing : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    constexpr int SizeColumn = 1;
    constexpr int DateColumn = 3;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || (index.column() != SizeColumn && index.column() != DateColumn))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == SizeColumn) return files->isDir(source) ? QString() : SizeText(files->size(source));
    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
  }
};

}  // namespace

TOpenDialog::TOpenDialog(QString filter) : filter_(std::move(filter)) {}

std::unique_ptr<QFileDialog> TOpenDialog::MakeDialog(QWidget* owner, const QString& fieldPath) const {
  KeepQtSettingsWithinTheRun();
  auto dialog = std::make_unique<QFileDialog>(owner);
  // Qt's own dialog looks and behaves the same on every desktop, and accepts
  // the name of a file that does not exist in open mode.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setProxyModel(new TLocalListing(dialog.get()));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(filter_);
  dialog->setSizeGripEnabled(true);
  const QString lastFolder = fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath();
  const std::u16string field = fieldPath.toStdU16String();
  const std::u16string last = lastFolder.toStdU16String();
  const std::u16string start = front::DialogStartFolder<char16_t>(
      field, last, u"/", [](const std::u16string& f) { return QFileInfo(QString::fromStdU16String(f)).isDir(); });
  const QString folder =
      start.empty() ? QDir::homePath() : QDir::cleanPath(QDir().absoluteFilePath(QString::fromStdU16String(start)));
  if (!lastFolder.isEmpty() && folder == QDir::cleanPath(lastFolder)) {
    dialog->selectFile(fileName_);
  } else {
    dialog->setDirectory(folder);
  }

  // Centred across, its top a third of the way down the free height, on the
  // screen that holds the owner.
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
    dialog->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 3);
  }
  return dialog;
}

bool TOpenDialog::Execute(QWidget* owner, const QString& fieldPath) {
  const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner, fieldPath);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName_ = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
  return true;
}

}  // namespace ui
