#include "ui/open_dialog.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>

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

constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;

// Qt sizes the list's columns by English samples ("128.88 GB", "10/29/81
// 02:02PM"), which cut the Russian texts short ("4,7…иБ", "16.12.2…6").
// Each column is made as wide as the widest text it can show: sizes up to
// "1 024,00 ЭиБ", a date with two-digit days and months, the type of a
// folder and of a text file.
void FitColumns(QTreeView& view) {
  QHeaderView* header = view.header();
  const QFontMetrics metrics = view.fontMetrics();
  // The margins of a text in its cell, as the style draws it, and a pixel
  // each side for rounding.
  const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 2;
  const auto widest = [&metrics](const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
    return width;
  };
  QStringList sizes;
  for (qint64 bytes = 1023; bytes <= (std::numeric_limits<qint64>::max() - 1023) / 1024; bytes = bytes * 1024 + 1023)
    sizes << SizeText(bytes);
  const QStringList dates = {QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(20, 58)), QLocale::ShortFormat)};
  const QStringList types = {QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                             QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment()};
  const std::pair<int, const QStringList&> columns[] = {{SizeColumn, sizes}, {TypeColumn, types}, {DateColumn, dates}};
  for (const auto& [column, texts] : columns)
    header->resizeSection(column, std::max(header->sectionSizeHint(column), widest(texts) + margins));
}

// A type that the samples do not cover (a link, another kind of file)
// widens its column once the folder is read.
void WidenColumnsToTheirTexts(QTreeView* view) {
  for (const int column : {SizeColumn, TypeColumn, DateColumn}) {
    const int needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
    if (needed > view->columnWidth(column)) view->setColumnWidth(column, needed);
  }
}

// Places the dialog as it is shown, once its parts are laid out: as much
// wider as its list needs to show every column whole, with room for a
// scroll bar, within the screen's free area; then centred across it, its top
// a third of the way down the free height.
class TPlaceOnShow : public QObject {
 public:
  TPlaceOnShow(QFileDialog* dialog, QRect area) : QObject(dialog), dialog_(dialog), area_(area) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_ || event->type() != QEvent::Show) return false;
    if (auto* view = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"))) {
      const int listWidth =
          view->header()->length() + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
      const int lacking = listWidth - view->width();
      const int frame = dialog_->frameGeometry().width() - dialog_->width();
      if (lacking > 0) dialog_->resize(std::min(dialog_->width() + lacking, area_.width() - frame), dialog_->height());
    }
    const QSize size = dialog_->frameGeometry().size();
    dialog_->move(area_.left() + (area_.width() - size.width()) / 2,
                  area_.top() + (area_.height() - size.height()) / 3);
    return false;
  }

 private:
  QFileDialog* dialog_;
  QRect area_;
};

}  // namespace

TOpenDialog::TOpenDialog(QStringList filters) : filters_(std::move(filters)) {}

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
  dialog->setNameFilters(filters_);
  dialog->selectNameFilter(filters_.value(0));
  // Qt lets only its mode for existing files pick several, and that mode
  // refuses a name that is not there yet; the lists pick several in this
  // one too, and the dialog then gives every name picked.
  for (const char* name : {"listView", "treeView"}) {
    if (auto* view = dialog->findChild<QAbstractItemView*>(QLatin1StringView(name)))
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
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

  if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    FitColumns(*view);
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model())) {
      if (auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel()))
        QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] { WidenColumnsToTheirTexts(view); });
    }
  }
  // On the screen that holds the owner.
  if (QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen())
    dialog->installEventFilter(new TPlaceOnShow(dialog.get(), screen->availableGeometry()));
  return dialog;
}

bool TOpenDialog::Execute(QWidget* owner, const QString& fieldPath) {
  const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner, fieldPath);
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  files_.clear();
  for (const QString& file : chosen) files_ << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
  fileName_ = files_.first();
  return true;
}

}  // namespace ui
