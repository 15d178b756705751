// A ConversionView that writes down every call, so that a test can compare
// the whole conversation of a run: "BeginBusy", "SetProgress 42",
// "ShowError Файл x не найден!" (texts turned into UTF-8 for readability).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"

namespace testing_support {

class RecordingView : public engine::ConversionView {
 public:
  std::vector<std::string> log;
  // Runs inside ProcessEvents, for tests that act in the middle of a run.
  std::function<void()> onProcessEvents;
  // Runs inside BeginBusy: after the run has checked both paths and before it
  // reads anything.
  std::function<void()> onBeginBusy;
  // Leaves ProcessEvents out of the log, for runs with many progress points.
  bool logProcessEvents = true;

  void ShowError(const std::string& text) override { log.push_back("ShowError " + engine::TargetToUtf8(text)); }
  void ShowInfo(const std::string& text) override { log.push_back("ShowInfo " + engine::TargetToUtf8(text)); }
  void ShowNotice(const std::string& text) override { log.push_back("ShowNotice " + engine::TargetToUtf8(text)); }
  void BeginBusy() override {
    log.push_back("BeginBusy");
    if (onBeginBusy) onBeginBusy();
  }
  void EndBusy() override { log.push_back("EndBusy"); }
  void SetProgress(int percent) override { log.push_back("SetProgress " + std::to_string(percent)); }
  void ProcessEvents() override {
    if (logProcessEvents) log.push_back("ProcessEvents");
    if (onProcessEvents) onProcessEvents();
  }
};

}  // namespace testing_support
