#pragma once

// Matches a component value against a part list without a backtracking
// regular expression engine: parts made of fixed text and wildcards compile
// to a small automaton that runs in time linear in the value's length, so
// a long address can neither be slow nor exhaust the stack.

#include <string_view>
#include <vector>

#include "url/pattern_parser.h"

namespace velunor::url::detail {

class PartMatcher {
 public:
  // parts must hold no regexp groups.
  PartMatcher(const std::vector<Part>& parts, const PatternOptions& options);

  bool matches(std::string_view value) const;

 private:
  enum class Kind : unsigned char { kEpsilon, kByte, kNotDelimiter, kAnyButLineEnd, kMatch };
  struct State {
    Kind kind;
    unsigned char byte = 0;
    int out = -1;
    int out2 = -1;  // second epsilon edge
  };
  struct Fragment {
    int start;
    int end;  // an epsilon state with a free edge
  };

  int add_state(Kind kind, unsigned char byte = 0);
  void link(int from, int to);
  Fragment epsilon();
  Fragment literal(std::string_view text);
  Fragment wildcard(PartType type);
  Fragment concat(Fragment first, Fragment second);
  Fragment optional(Fragment inner);
  Fragment zero_or_more(Fragment inner);
  Fragment one_or_more(Fragment inner);
  Fragment with_modifier(Fragment inner, PartModifier modifier);
  Fragment part(const Part& part);
  bool accepts(const State& state, unsigned char byte) const;
  void add_closure(int state, std::vector<int>& set, std::vector<unsigned>& seen,
                   unsigned mark) const;

  std::vector<State> states_;
  std::string delimiter_;
  int start_ = -1;
};

}  // namespace velunor::url::detail
