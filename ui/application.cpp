#include "ui/application.h"

#include <cstring>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTranslator>

#include "engine/failure_causes.h"

namespace ui {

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

void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
  QMessageBox box;
  box.setWindowTitle(FromTarget(caption));
  box.setTextFormat(Qt::PlainText);
  // Qt's box grows to the width of its widest word and no further than 1000
  // pixels, and cuts off what is wider, as a long file name often is. A word
  // wider than a quarter of the screen wraps anywhere instead, and the box
  // keeps its usual width.
  const QScreen* screen = box.screen();
  const int widest = screen != nullptr ? screen->availableGeometry().width() / 4 : 200;
  box.setText(WithBreaksInWideWords(FromTarget(text), box.fontMetrics(), widest));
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
  ShowMessageBox(WithFinalPeriod(engine::FailureText(failure)), ApplicationTitleText(), BoxIcon::Error);
}

}  // namespace ui
