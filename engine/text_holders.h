// File: engine/text_holders.h
//
// The two text holders on which every line-break rule of the program rests.
// Both work on byte strings, one byte a character, and know nothing of
// encodings: CR (0x0D), LF (0x0A) and NUL (0x00) are the only bytes with a
// meaning of their own.
//
// LineList cuts a text into lines and joins lines with CR LF; it also loads a
// file's raw bytes and saves its joined text. TextBuffer holds the decoded text
// of one run.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class LineList {
 public:
  // Replaces the lines with those of `text`. CR LF, a lone CR and a lone LF
  // each end a line (so LF CR and CR CR LF end two); a break at the very end
  // adds no empty line; the first NUL ends the text. No line holds CR, LF or
  // NUL. Raises nothing but std::bad_alloc.
  void AssignText(std::string_view text);

  // Returns the lines in order, each followed by CR LF, the last included; the
  // empty text when there are no lines.
  std::string JoinedText() const { return joined_; }

  // The same text without a copy; valid until the list next changes.
  std::string_view JoinedView() const noexcept { return joined_; }

  // Moves the joined text out, without a copy; the list is left empty.
  std::string TakeJoinedText() && {
    std::string joined = std::move(joined_);
    joined_.clear();
    lines_.clear();
    linesCut_ = true;
    return joined;
  }

  // AssignText of a text the caller has no more use for: one that breaks its
  // lines with CR LF only is kept where it lies, without a copy.
  void AdoptText(std::string&& text);

  // Replaces the lines with those of the file's raw bytes (no decoding, no
  // byte-order-mark handling). Throws EFOpenError "Cannot open file <path>"
  // (lines unchanged) and EReadError "Stream read error" when reading fails
  // after the open.
  void LoadRaw(const std::string& path);

  // Writes the joined text to a new file; a list without lines makes an empty
  // file. Throws EFCreateError "Cannot create file <path>" when anything
  // exists at the path or it cannot be created, and EWriteError "Stream write
  // error" on a short write, which leaves no file behind.
  void SaveRaw(const std::string& path) const;

  // The lines one by one. The list keeps its text joined, which is all the
  // conversion needs, and cuts it into lines only when they are asked for.
  const std::vector<std::string>& Lines() const;

 private:
  std::string joined_;
  mutable std::vector<std::string> lines_;
  mutable bool linesCut_ = true;
};

class TextBuffer {
 public:
  // The content becomes `text` up to its first NUL; every other byte, line
  // breaks included, stays as passed. Raises nothing.
  void ReplaceText(std::string_view text);
  // ReplaceText that takes the string over instead of copying it.
  void AdoptText(std::string&& text);

  const std::string& CurrentText() const noexcept { return text_; }

  // The content becomes `bytes` with every line break made CR LF (CR LF
  // stays, a lone CR or LF becomes CR LF, so LF CR gives two), cut at the
  // first NUL. Throws EInvalidOperation "Text exceeds memo capacity" when
  // there is no memory to hold the text.
  void AdoptNormalized(std::string&& bytes);

  // Loads the file with every line break made CR LF (CR LF stays, a lone CR
  // or LF becomes CR LF, so LF CR gives two), cut at the first NUL. Throws
  // EFOpenError "Cannot open file <path>" (content unchanged), EReadError
  // "Stream read error" when reading fails after the open, and
  // EInvalidOperation "Text exceeds memo capacity" when there is no memory
  // to hold the text.
  void LoadNormalized(const std::string& path);

 private:
  std::string text_;
};

}  // namespace engine
