// File: cli/console_view.h
//
// How ulvar-convert tells of one file: a ConversionView that prints the
// run's messages instead of showing boxes, each line with the file's label
// when a batch has several files, held back while the file's output waits
// for its group's flush (cli/group_commit.h).
//
// The engine's texts are Windows-1251; every line is turned into UTF-8 where
// it is printed.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/errors.h"

namespace cli {

// Prints the two out-of-memory lines (cli/memory_reserve.h) on `err`, each
// after `label` and ": " unless the label is empty, with nothing that needs
// more memory.
void PrintOutOfMemory(std::ostream& err, const std::string& label);

// Prints the run's messages for one file. ShowInfo goes to `out`; ShowError
// and ShowNotice go to `err`. Each line starts with `label` and ": " unless
// the label is empty.
class ConsoleView : public engine::ConversionView {
 public:
  // `beforeMessage` runs before each message is printed (the status line
  // clears itself there).
  ConsoleView(std::ostream& out, std::ostream& err, std::string label, std::function<void()> beforeMessage = {});

  // True once the output file has been written and nothing went wrong.
  bool Converted() const noexcept { return converted_ && !failed_; }

  // Prints "Ошибка: <message>" and its cause for a failure that left the run
  // (engine::FailureNoticeText).
  void ShowFailure(const engine::Exception& failure);
  // Records that the file is lost for want of memory; its lines come with
  // the others, and need no memory to print.
  void ShowOutOfMemory();

  // A success to be told only once the output has its name, made ready
  // before the name is given: ShowPreparedInfo then needs no memory, so that
  // a file once named cannot fail for want of it. PrepareInfo throws
  // std::bad_alloc; nothing is shown until ShowPreparedInfo.
  void PrepareInfo(const std::string& text);
  void ShowPreparedInfo() noexcept;

  // From now on, holds the lines back until Release() prints them: a batch
  // prints each file's messages in input order, once its output is durable.
  void Defer() { deferred_ = true; }
  void Release();

  // A message of two lines (the reason a file was refused, the characters
  // that became '?') is printed as two lines, each with the label.
  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void BeginBusy() override {}
  void EndBusy() override {}
  void SetProgress(int) override {}
  void ProcessEvents() override {}

 private:
  std::string LabelledLines(const std::string& text) const;
  void PrintMessage(std::ostream& stream, const std::string& text);
  void Print(std::ostream& stream, const std::string& utf8Lines);

  struct HeldLines {
    std::ostream* stream;
    std::string utf8Lines;  // each with its label
  };

  std::ostream& out_;
  std::ostream& err_;
  std::string label_;
  std::function<void()> beforeMessage_;
  bool converted_ = false;
  bool failed_ = false;
  bool deferred_ = false;
  bool outOfMemory_ = false;
  std::vector<HeldLines> held_;
  std::string preparedInfo_;  // UTF-8, labelled
};

// ShowFailure, or, where even its message does not fit in memory,
// ShowOutOfMemory: the file gets one of them.
void ShowFailureOrOutOfMemory(ConsoleView& view, const engine::Exception& failure);

}  // namespace cli
