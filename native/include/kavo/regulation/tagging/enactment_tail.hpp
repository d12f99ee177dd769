#pragma once

#include <cstddef>
#include <string_view>

#include "kavo/text/pattern.hpp"

namespace kavo::regulation::tagging {

// What the enactment tail holds and where it ends: the closing sentence, and the marks that open
// the parts of a signature block, a gazette entry or a copy's attestation ("Ditetapkan di",
// "pada tanggal", "ttd.", "LEMBARAN NEGARA", "Salinan sesuai dengan aslinya"), each followed by
// a few words (a place, a date, the signatory's office and name). Text past that is no tail.
class EnactmentTail {
 public:
  // `mark` finds the marks inside a text; `closing` matches the closing formula at a mark and
  // `part_closing` a mark whose next words end its part ("ttd." before a name); `picture` an element
  // that is a picture (a signature or a stamp), which the tail holds.
  EnactmentTail(const text::Pattern& mark, const text::Pattern& closing, const text::Pattern& part_closing,
                const text::Pattern& picture)
      : mark_(mark), closing_(closing), part_closing_(part_closing), picture_(picture) {}

  // Starts the tail at the text that opened it: its words up to the first mark are the closing sentence.
  void open(std::u32string_view text);
  // Whether the text goes on the tail; once it does not, the tail has ended.
  bool holds(std::u32string_view text);
  // Whether the text `holds` last took was only words after a signatory's name, with no mark in it:
  // the tail's where a mark follows, the start of what follows it where no tail does.
  bool took_stray_words() const noexcept { return stray_; }

 private:
  bool takes(std::u32string_view text);

  const text::Pattern& mark_;
  const text::Pattern& closing_;
  const text::Pattern& part_closing_;
  const text::Pattern& picture_;
  bool in_sentence_ = false;
  std::size_t sentence_words_ = 0;
  std::size_t words_left_ = 0;
  bool awaits_name_ = false;  // after a closing mark
  bool signed_ = false;       // after the words that end the part
  bool stray_ = false;
};

}  // namespace kavo::regulation::tagging
