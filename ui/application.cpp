#include "ui/application.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>


#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QScreen>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTranslator>

#include "batch/memory_reserve.h"
#include "engine/failure_causes.h"
#include "front/batch_window_texts.h"

namespace ui {
namespace {

// A window has no console of its own: the standard error is all that may be
// told with no memory, for whoever started the program from a terminal.
[[noreturn]] void EndOutOfMemory() { batch::EndOutOfMemory(EXIT_FAILURE); }

}  // namespace

void InstallMemoryReserve() {
  if (!batch::InstallMemoryReserve(EndOutOfMemory)) EndOutOfMemory();
}

QString FromTarget(std::string_view text) {
  const std::string utf8 = engine::TargetToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToTarget(const QString& text) {
  return engine::WideToTarget(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

bool TargetCanSpell(const QString& text) { return FromTarget(ToTarget(text)) == text; }

void SetApplicationTitle(std::string_view title) {
  // The application name, not the display name: Qt appends a display name to
  // every window title on X11, and the main window's title must stay its own.
  QCoreApplication::setApplicationName(FromTarget(title));
  QIcon icon;
  for (const QString& name : QDir(QStringLiteral(":/"), QStringLiteral("icon*.png")).entryList())
    icon.addFile(QStringLiteral(":/") + name);
  QApplication::setWindowIcon(icon);
}

namespace {

// The few texts of Qt's dialog that Qt's Russian catalogue lacks: the type
// of a folder, a drive and a link in the dialog's list. Consulted before
// the catalogue; what it lacks itself goes on to the catalogue.
class TMissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    struct Entry {
      const char* context;
      const char* source;
      const char* text;
    };
    static constexpr Entry Entries[] = {
        {"QAbstractFileIconProvider", "Folder", "Папка"},
        {"QAbstractFileIconProvider", "Drive", "Диск"},
        {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
    };
    if (context == nullptr || sourceText == nullptr) return {};
    for (const Entry& entry : Entries) {
      if (std::strcmp(entry.context, context) == 0 && std::strcmp(entry.source, sourceText) == 0)
        return QString::fromUtf8(entry.text);
    }
    return {};
  }
};

// A message box that a screen reader reads as its plain text: the
// zero-width spaces that let a long name wrap on the screen would be read
// as characters of their own, or break the name up.
class TMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  // Shows `shown`, the text with its breaks; reads as `plain`.
  void SetText(const QString& plain, const QString& shown) {
    plain_ = plain;
    setText(shown);
    for (QLabel* label : findChildren<QLabel*>()) {
      if (label->text() == shown) label->setAccessibleName(plain);
    }
  }

  const QString& PlainText() const { return plain_; }

 private:
  QString plain_;
};

// Qt's own interface of a message box reads its text as shown.
class TMessageBoxAccessible : public QAccessibleWidget {
 public:
  explicit TMessageBoxAccessible(TMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return static_cast<const TMessageBox*>(widget())->PlainText();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* MessageBoxInterface(const QString& className, QObject* object) {
  if (className != QLatin1StringView(TMessageBox::staticMetaObject.className())) return nullptr;
  return new TMessageBoxAccessible(static_cast<TMessageBox*>(object));
}

}  // namespace

bool LoadQtRussianTexts() {
  // Owned by the application, which uninstalls them when it goes.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // Installed last, asked first.
  QCoreApplication::installTranslator(new TMissingQtTexts(QCoreApplication::instance()));
  // Dates and sizes in the dialog's list, as the texts around them.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  return true;
}

std::string ApplicationTitleText() { return ToTarget(QCoreApplication::applicationName()); }

QString WithBreaksInWideWords(const QString& text, const QFontMetrics& metrics, int widest) {
  constexpr QChar ZeroWidthSpace(0x200B);
  QString result;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  for (qsizetype end = breaks.toNextBoundary(); end != -1; end = breaks.toNextBoundary()) {
    const QString word = text.mid(start, end - start);
    start = end;
    // The spaces that end a word vanish where a line breaks after it.
    qsizetype visible = word.size();
    while (visible > 0 && word[visible - 1].isSpace()) --visible;
    if (metrics.horizontalAdvance(word.left(visible)) <= widest) {
      result += word;
      continue;
    }
    for (qsizetype i = 0; i < word.size(); ++i) {
      result += word[i];
      if (i + 1 < word.size() && !word[i].isHighSurrogate()) result += ZeroWidthSpace;
    }
  }
  return result;
}

namespace {

// Prepares `box` as every box of the program is: the caption, the text as
// plain text with its wide words made to wrap, the icon, modal over the
// whole application.
void PrepareBox(TMessageBox& box, std::string_view text, std::string_view caption, BoxIcon icon) {
  static const bool accessible = (QAccessible::installFactory(MessageBoxInterface), true);
  Q_UNUSED(accessible);
  box.setWindowTitle(FromTarget(caption));
  box.setTextFormat(Qt::PlainText);
  // Qt's box grows to the width of its widest word and no further than 1000
  // pixels, and cuts off what is wider, as a long file name often is. A word
  // wider than a quarter of the screen wraps anywhere instead, and the box
  // keeps its usual width.
  const QScreen* screen = box.screen();
  const int widest = screen != nullptr ? screen->availableGeometry().width() / 4 : 200;
  const QString plain = FromTarget(text);
  box.SetText(plain, WithBreaksInWideWords(plain, box.fontMetrics(), widest));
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
    case BoxIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  box.setWindowModality(Qt::ApplicationModal);
}

void AddOkButton(TMessageBox& box) {
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
}

// Qt names the details' button in English, or in the words of its own
// catalogue, and names it again each time it is pressed; it is named here
// after Qt, and made wide enough for both names.
void NameDetailsButton(TMessageBox& box, QAbstractButton* button) {
  const QString show = FromTarget(front::ShowDetailsCaption);
  const QString hide = FromTarget(front::HideDetailsCaption);
  QWidget* detailsArea = box.findChild<QTextEdit*>();
  const auto name = [button, detailsArea, show, hide] {
    button->setText(detailsArea != nullptr && detailsArea->isVisibleTo(button->window()) ? hide : show);
  };
  name();
  // After Qt has shown or hidden the list and named the button its way.
  QObject::connect(button, &QAbstractButton::clicked, button, name, Qt::QueuedConnection);
  QStyleOptionButton option;
  option.initFrom(button);
  const QFontMetrics metrics = button->fontMetrics();
  const QSize text(std::max(metrics.horizontalAdvance(show), metrics.horizontalAdvance(hide)), metrics.height());
  button->setMinimumWidth(button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width());
}

}  // namespace

void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
  TMessageBox box;
  PrepareBox(box, text, caption, icon);
  AddOkButton(box);
  box.exec();
}

bool AskYesNo(std::string_view text, std::string_view caption, QDialog** open) {
  TMessageBox box;
  PrepareBox(box, text, caption, BoxIcon::Question);
  QPushButton* yes = box.addButton(FromTarget(front::YesCaption), QMessageBox::YesRole);
  QPushButton* no = box.addButton(FromTarget(front::NoCaption), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  if (open != nullptr) *open = &box;
  box.exec();
  if (open != nullptr) *open = nullptr;
  return box.clickedButton() == yes;
}

void ShowMessageBoxWithDetails(std::string_view text, std::string_view caption, BoxIcon icon,
                               const QString& details, std::string_view detailsName) {
  TMessageBox box;
  PrepareBox(box, text, caption, icon);
  AddOkButton(box);
  box.setDetailedText(details);
  if (auto* area = box.findChild<QTextEdit*>()) {
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long path wraps where it must, rather than hide behind a scroll bar.
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setFocusPolicy(Qt::StrongFocus);
    area->setAccessibleName(FromTarget(detailsName));
  }
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == QMessageBox::ActionRole) NameDetailsButton(box, button);
  }
  box.exec();
}

void ShowException(const std::exception& failure) {
  ShowMessageBox(WithFinalPeriod(engine::FailureText(failure)), ApplicationTitleText(), BoxIcon::Error);
}

}  // namespace ui

#include "application.moc"
