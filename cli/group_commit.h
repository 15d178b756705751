// File: cli/group_commit.h
//
// The group commit of a batch: the files of a group have had their outputs
// written to drafts (engine::DraftConversion), and their messages held back
// (ConsoleView::Defer). Committing the group makes the drafts durable
// together, publishes them in input order, flushes each folder that got a
// name once, and only then prints the group's messages, in input order too:
// a success is told only of an output whose name is durable.
#pragma once

#include <optional>
#include <vector>

#include "cli/console_view.h"
#include "engine/conversion_run.h"

namespace cli {

// One file of a batch: its messages, held back, and its output's draft
// while it waits for the group's flush.
struct BatchFile {
  ConsoleView view;
  std::optional<engine::DraftedOutput> draft;
};

// Commits the group as above and empties it. Gives whether all of its files
// were converted.
bool CommitGroup(std::vector<BatchFile>& group);

}  // namespace cli
