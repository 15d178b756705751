// The window's whole run of the largest admissible file: Button2Click on the
// offscreen platform, with every event-processing point (one per 50
// characters) and the gauge redraws they bring, and the longest stretch in
// which the window handles no event, that is, how long it can go unresponsive.
//
// The final information box is recorded instead of shown: the figure is the
// conversion's, not the time a user takes to press OK.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>

#include "bench/sample_text.h"
#include "engine/conversion_run.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class TimedForm : public ui::TForm1 {
 public:
  std::vector<Clock::time_point> points;
  std::string info;

  void ProcessEvents() override {
    ui::TForm1::ProcessEvents();
    points.push_back(Clock::now());
  }
  void ShowInfo(const std::string& text) override { info = text; }
  void ShowError(const std::string& text) override { info = "error: " + text; }
  void ShowNotice(const std::string& text) override { info = "notice: " + text; }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  QApplication application(argc, argv);
  ui::SetApplicationTitle(ui::ApplicationTitle);

  const auto folder = std::filesystem::temp_directory_path() / ("ulvar-window-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string input = (folder / "book.txt").string();
  {
    std::ofstream out(input, std::ios::binary);
    out << bench::RussianText1251(512'001);
  }

  TimedForm form;
  form.show();
  QApplication::processEvents();
  form.Edit1->setText(QString::fromStdString(input));

  std::vector<double> totals, longestGaps, beforeFirst, afterLast;
  std::size_t pointCount = 0;
  for (int run = 0; run < runs; ++run) {
    form.points.clear();
    const auto start = Clock::now();
    form.Button2Click();
    const auto end = Clock::now();
    if (form.info.rfind("error", 0) == 0 || form.info.rfind("notice", 0) == 0 || form.points.empty()) {
      std::fprintf(stderr, "the run did not convert the file\n");
      return 1;
    }
    pointCount = form.points.size();
    double longest = 0;
    for (std::size_t i = 1; i < form.points.size(); ++i)
      longest = std::max(longest, Milliseconds(form.points[i] - form.points[i - 1]));
    totals.push_back(Milliseconds(end - start));
    longestGaps.push_back(longest);
    beforeFirst.push_back(Milliseconds(form.points.front() - start));
    afterLast.push_back(Milliseconds(end - form.points.back()));
    std::filesystem::remove(engine::OutputPathFor(input));
  }
  std::filesystem::remove_all(folder);

  std::printf("\n| window run of a 512,001-byte file (median of %d) | ms |\n|---|---:|\n", runs);
  std::printf("| whole run through Button2Click, %zu event points | %.2f |\n", pointCount, Median(totals));
  std::printf("| longest gap between two event points | %.3f |\n", Median(longestGaps));
  std::printf("| from the click to the first event point | %.3f |\n", Median(beforeFirst));
  std::printf("| from the last event point to the end | %.3f |\n", Median(afterLast));
  return 0;
}
