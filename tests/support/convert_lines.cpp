// One long-lived process that converts files as the window does over its
// life: it reads a path per line from standard input, converts it, prints the
// messages the run showed (in UTF-8), then "done", and waits for the next.
// Lets a test change the disks under the process between two conversions.
#include <iostream>
#include <string>

#include "engine/conversion_run.h"
#include "engine/text_holders.h"
#include "tests/support/recording_view.h"

int main() {
  engine::TextBuffer buffer;
  for (std::string path; std::getline(std::cin, path);) {
    testing_support::RecordingView view;
    view.logProcessEvents = false;
    engine::ConvertFile(path, buffer, view);
    for (const std::string& entry : view.log)
      if (entry.starts_with("Show")) std::cout << entry << '\n';
    std::cout << "done" << std::endl;
  }
}
