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

namespace cli {

// What a file, or the program, that ran out of memory gets: UTF-8 already,
// so that printing it needs no memory of its own.
inline constexpr std::string_view OutOfMemoryLine = "Ошибка: Out of memory\n";

// Prints OutOfMemoryLine on `err`, after `label` and ": " unless the label
// is empty, with nothing that needs more memory.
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

  // Prints "Ошибка: <message>" for a failure that left the run.
  void ShowFailure(const std::string& message);
  // Records that the file is lost for want of memory; its line comes with
  // the others, and needs no memory to print.
  void ShowOutOfMemory();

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
};

}  // namespace cli
