#include "ui/main_window.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "engine/code_pages.h"
#include "front/pasted_path.h"
#include "ui/application.h"
#include "ui/gauge.h"
#include "ui/jpeg_image.h"

namespace ui {
namespace {

using front::ConvertCaption;
using front::ErrorCaption;
using front::FormCaption;
using front::InfoCaption;
using front::LabelCaption;

// Qt's form of the filters: "Текстовые (*.txt)", then every file, which on
// Linux need not have a dot in its name.
QStringList OpenDialogFilters() {
  return {FromTarget(std::string(front::TextFilesFilterName) + " (" + std::string(front::TextFilesFilterPattern) + ")"),
          FromTarget(std::string(front::AllFilesFilterName) + " (*)")};
}
constexpr std::string_view NotLocalPrefix = "Адрес "_w1251;
constexpr std::string_view NotLocalSuffix = " не ведёт к файлу на этом компьютере: перетащите файл из его папки."_w1251;

// Several paths, or a folder, make a batch; one file does not.
bool IsBatch(const QStringList& paths) {
  return paths.size() > 1 || (paths.size() == 1 && QFileInfo(paths.first()).isDir());
}

const QColor White(255, 255, 255);
const QColor Navy(0, 0, 128);
const QColor Black(0, 0, 0);

// Asks for the Windows face by name first and falls back to Liberation Sans,
// whose letters have Arial's widths, so that the texts fit their controls as
// laid out. Sizes are character heights in pixels.
QFont WindowsFont(const QString& face, int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({face, QStringLiteral("Liberation Sans")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Only for the enabled look: a disabled control keeps the style's grey text,
// so that it shows it cannot be used.
void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, role, color);
  palette.setColor(QPalette::Inactive, role, color);
  widget->setPalette(palette);
}

QPixmap Logo() {
  QFile file(QStringLiteral(":/logo.jpg"));
  if (!file.open(QIODevice::ReadOnly)) throw EJpegError("The logo is missing from the program's resources");
  return QPixmap::fromImage(DecodeJpeg(file.readAll()).image);
}

bool HasBusyPointer(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::WaitCursor;
}

// Setting a pointer to the one it already has does nothing, so a control is
// told of a change only when there is one.
void SetBusyPointer(QWidget* widget, bool busy) {
  if (HasBusyPointer(widget) == busy) return;
  if (busy) {
    widget->setCursor(Qt::WaitCursor);
  } else if (qobject_cast<QLineEdit*>(widget) != nullptr) {
    widget->setCursor(Qt::IBeamCursor);  // a text field's own pointer
  } else {
    widget->unsetCursor();
  }
}

// Enter, of either key, with no modifier: what starts a run from the field
// and clicks a focused button.
bool IsEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The file the field's text names as a file manager would have meant it
// (front/pasted_path.h), in Windows-1251; nothing when it names none in any
// form, or holds what Windows-1251 cannot spell.
std::optional<std::string> PastedFile(const QString& fieldText) {
  if (!TargetCanSpell(fieldText)) return std::nullopt;
  return front::PastedPath(ToTarget(fieldText));
}

// Qt gives a plain widget the role of a client area, which a screen reader
// calls a "filler"; the program's one window is a window. Qt also lists every
// child control, hidden ones too: the memo, which only holds a run's text,
// would be offered as an unnamed text field that nobody can see. The window
// lists the controls that are not hidden.
class TFormInterface : public QAccessibleWidget {
 public:
  explicit TFormInterface(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(ShownChildren().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> children = ShownChildren();
    return index >= 0 && index < children.size() ? children[index] : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    return static_cast<int>(ShownChildren().indexOf(child));
  }

 private:
  QList<QAccessibleInterface*> ShownChildren() const {
    QList<QAccessibleInterface*> shown;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      const auto* control = child != nullptr ? qobject_cast<const QWidget*>(child->object()) : nullptr;
      if (control != nullptr && !control->isHidden()) shown.append(child);
    }
    return shown;
  }
};

QAccessibleInterface* FormInterface(const QString& className, QObject* object) {
  if (className != QLatin1StringView(TForm1::staticMetaObject.className())) return nullptr;
  return new TFormInterface(static_cast<QWidget*>(object));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), OpenDialog1(OpenDialogFilters()) {
  static const bool accessible = (QAccessible::installFactory(FormInterface), true);
  Q_UNUSED(accessible);
  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(FromTarget(FormCaption));
  setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 11, false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, White);
  setPalette(palette);
  setAutoFillBackground(true);
  setFixedSize(287, 139);
  move(159, 222);

  Label1 = new QLabel(FromTarget(LabelCaption), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(WindowsFont(QStringLiteral("Arial"), 13, true));
  Label1->move(8, 10);
  Label1->adjustSize();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(12, 67, 105, 34);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setPixmap(Logo());
  Image1->setAccessibleName(FromTarget(front::LogoAccessibleName));

  progressbar = new TGauge(this);
  progressbar->setObjectName(QStringLiteral("progressbar"));
  progressbar->setGeometry(8, 112, 273, 20);
  progressbar->SetForeColor(Navy);
  progressbar->SetBackColor(White);
  progressbar->setAccessibleName(FromTarget(front::GaugeAccessibleName));

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 32, 241, 24);
  Edit1->setFont(WindowsFont(QStringLiteral("Arial"), 13, true));
  SetTextColor(Edit1, QPalette::Text, Navy);
  // A screen reader names the field by its label.
  Label1->setBuddy(Edit1);

  Button1 = new QPushButton(FromTarget(front::BrowseCaption), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(258, 32, 23, 23);
  Button1->setFont(WindowsFont(QStringLiteral("Arial"), 16, true));
  Button1->setAutoDefault(false);
  Button1->setAccessibleName(FromTarget(front::BrowseAccessibleName));
  Button1->setAccessibleDescription(FromTarget(front::BrowseAccessibleDescription));

  Button2 = new QPushButton(FromTarget(ConvertCaption), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(144, 66, 137, 33);
  Button2->setFont(WindowsFont(QStringLiteral("Arial"), 16, true));
  SetTextColor(Button2, QPalette::ButtonText, Black);
  Button2->setAutoDefault(false);

  Memo1 = new TMemo(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(232, 8, 17, 17);
  Memo1->hide();

  // Edit1 would insert a dropped file's URL as text; files are the window's.
  setAcceptDrops(true);
  Edit1->installEventFilter(this);
  Button1->installEventFilter(this);
  Button2->installEventFilter(this);

  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Memo1);
  Edit1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

template <typename Handler>
void TForm1::RunClickHandler(Handler handler) {
  front::RunClickHandler(
      inHandler_, closeRequested_, handler, [](const std::exception& failure) { ShowException(failure); },
      [this] { close(); });
}

bool TForm1::Spellable(const QString& path) {
  if (TargetCanSpell(path)) return true;
  ShowError(std::string(engine::UnspellableNameText));
  return false;
}

bool TForm1::TakeFileName(const QString& path, bool reportMissing) {
  if (!Spellable(path)) return false;
  const std::string target = ToTarget(path);
  if (engine::FileIsPresent(target)) {
    Edit1->setText(FromTarget(target));
    return true;
  }
  if (reportMissing) ShowError(engine::MissingFileText(target));
  return false;
}

void TForm1::Button1Click() {
  RunClickHandler([this] {
    // The dialog starts where the run would find the file.
    const std::optional<std::string> pasted = PastedFile(Edit1->text());
    // Enter then converts the file, as after "Open with", instead of
    // opening the dialog again.
    if (!OpenDialog1.Execute(this, pasted ? FromTarget(*pasted) : Edit1->text())) return;
    if (OpenDialog1.Files().size() > 1) {
      RunBatch(OpenDialog1.Files());
    } else if (TakeFileName(OpenDialog1.FileName(), false)) {
      Button2->setFocus(Qt::OtherFocusReason);
    }
  });
}

void TForm1::Button2Click() {
  RunClickHandler([this] {
    const QString text = Edit1->text();
    if (!Spellable(text)) return;
    std::string path = ToTarget(text);
    if (const std::optional<std::string> pasted = front::PastedPath(path); pasted && *pasted != path) {
      path = *pasted;
      Edit1->setText(FromTarget(path));
    }
    engine::ConvertFile(path, Memo1->Buffer(), *this);
  });
}

void TForm1::DropFiles(const QList<QUrl>& urls) {
  // A run may have begun since the drop.
  if (!Button2->isEnabled()) return;
  RunClickHandler([this, &urls] {
    QStringList paths;
    for (const QUrl& url : urls) {
      if (!url.isLocalFile()) {
        ShowError(std::string(NotLocalPrefix) + ToTarget(url.toDisplayString()) + std::string(NotLocalSuffix));
        return;
      }
      paths << url.toLocalFile();
    }
    if (IsBatch(paths)) {
      RunBatch(paths);
      return;
    }
    // What a file manager calls a file may still be gone.
    TakeFileName(paths.first(), true);
  });
}

void TForm1::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  RunClickHandler([this, &paths] {
    // The window does not show the folder it was started in.
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    if (IsBatch(absolute)) {
      RunBatch(absolute);
      return;
    }
    if (TakeFileName(absolute.first(), true)) Button2->setFocus(Qt::OtherFocusReason);
  });
}

void TForm1::ShowError(const std::string& text) { ShowMessageBox(text, ErrorCaption, BoxIcon::Error); }

void TForm1::ShowInfo(const std::string& text) { ShowMessageBox(text, InfoCaption, BoxIcon::Information); }

void TForm1::ShowNotice(const std::string& text) {
  if (closeRequested_) return;
  ShowMessageBox(text, ApplicationTitleText(), BoxIcon::None);
}

void TForm1::BeginBusy() {
  // Qt would pass the focus of a disabled button on to Edit1 and select its
  // text there, so that the next key, a repeated Space, would replace the
  // path. The window itself holds the focus meanwhile and takes no keys.
  QWidget* focused = focusWidget();
  if (focused == Button1 || focused == Button2) {
    focusBeforeRun_ = focused;
    setFocus(Qt::OtherFocusReason);
  }
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  for (QWidget* widget : std::initializer_list<QWidget*>{progressbar, this, Button1, Button2, Label1, Image1, Edit1}) {
    SetBusyPointer(widget, true);
  }
}

void TForm1::EndBusy() {
  Button1->setEnabled(true);
  Button2->setEnabled(true);
  SetBusyPointer(progressbar, false);
  progressbar->SetProgress(0);
  for (QWidget* widget : std::initializer_list<QWidget*>{this, Button1, Button2, Label1, Image1, Edit1}) {
    SetBusyPointer(widget, false);
  }
  // Unless the user has put the focus elsewhere meanwhile.
  if (focusBeforeRun_ != nullptr && focusWidget() == this) focusBeforeRun_->setFocus(Qt::OtherFocusReason);
  focusBeforeRun_ = nullptr;
}

void TForm1::SetProgress(int percent) { progressbar->SetProgress(percent); }

void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (batch_ != nullptr) {
    event->ignore();
    if (AskToStop()) closeRequested_ = true;
    return;
  }
  if (inHandler_) {
    closeRequested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && batch_ != nullptr) {
    AskToStop();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm1::TakeDrag(QDropEvent* event) {
  if (!event->mimeData()->hasUrls() || !Button2->isEnabled()) return false;
  if (event->possibleActions() & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (event->possibleActions() & Qt::LinkAction) {
    event->setDropAction(Qt::LinkAction);
  } else {
    return false;
  }
  event->accept();
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeDrag(event)) event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeDrag(event)) event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!TakeDrag(event)) {
    event->ignore();
    return;
  }
  // The file manager waits for the drop to end; a box must not keep it
  // waiting.
  QMetaObject::invokeMethod(
      this, [this, urls = event->mimeData()->urls()] { DropFiles(urls); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && batch_ != nullptr) {
          AskToStop();
          return true;
        }
        if (!IsEnter(*key)) break;
        // As the convert button does; not again and again for a held key,
        // and not inside a run, whose buttons are disabled.
        if (!key->isAutoRepeat() && Button2->isEnabled()) Button2->click();
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove:
        if (!static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) break;
        if (!TakeDrag(static_cast<QDropEvent*>(event))) event->ignore();
        return true;
      case QEvent::Drop:
        if (!static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) break;
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
      default:
        break;
    }
  } else if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == Button2)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // A held Enter does not start run after run.
    if (IsEnter(*key) && !key->isAutoRepeat()) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui
