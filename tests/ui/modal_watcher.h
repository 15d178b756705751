// Answers the modal windows that a test makes the program open, one after the
// other, and writes down what each message box showed, as
// "caption | icon | text | buttons", the text without the zero-width spaces
// that let a long word wrap (they show as nothing). A timer polls
// QApplication::activeModalWidget(), so the answers come from inside the
// nested event loop of the box's exec(), the way a user's click would.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariant>

namespace testing_support {

inline QString IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical: return QStringLiteral("error");
    case QMessageBox::Information: return QStringLiteral("information");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Question: return QStringLiteral("question");
    case QMessageBox::NoIcon: break;
  }
  return QStringLiteral("no icon");
}

inline QString Describe(const QMessageBox& box) {
  QStringList buttons;
  for (const QAbstractButton* button : box.buttons()) buttons << button->text();
  const QString text = QString(box.text()).remove(QChar(0x200B));
  return QStringList{box.windowTitle(), IconName(box.icon()), text, buttons.join(',')}.join(QStringLiteral(" | "));
}

class ModalWatcher {
 public:
  using Answer = std::function<void(QWidget* modal)>;

  ModalWatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }

  // What the next modal window gets, in turn; once these are used up, a
  // message box is answered by clicking its default button.
  void Then(Answer answer) { answers_.push_back(std::move(answer)); }
  // Runs when a message box opens, before it is answered (to look at the
  // window behind it).
  std::function<void()> onBox;

  QStringList seen;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->property("answered").toBool() || !modal->isVisible()) return;
    modal->setProperty("answered", true);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen << Describe(*box);
      if (onBox) onBox();
    }
    if (!answers_.empty()) {
      Answer answer = std::move(answers_.front());
      answers_.pop_front();
      answer(modal);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    }
  }

  QTimer timer_;
  std::deque<Answer> answers_;
};

}  // namespace testing_support
