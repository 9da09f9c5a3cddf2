/*
 * Matches a string against a URL Pattern part list without regular expressions. It builds a
 * nondeterministic automaton once and simulates it over the input bytes. The constructor chains
 * one fragment per part and ends in a kMatch state. literal, wildcard and the modifier helpers
 * each build a fragment with one start and one end state, joined by epsilon links, and each state
 * holds up to two successors. matches keeps the set of live states, steps it byte by byte, and
 * succeeds if kMatch is live at the end.
 */
#include "url/pattern_matcher.h"

namespace velunor::url::detail {

PartMatcher::PartMatcher(const std::vector<Part>& parts, const PatternOptions& options)
    : delimiter_(options.delimiter) {
  Fragment whole = epsilon();
  for (const Part& p : parts) whole = concat(whole, part(p));
  // The single accepting state: reaching it after the last byte means a match.
  link(whole.end, add_state(Kind::kMatch));
  start_ = whole.start;
}

int PartMatcher::add_state(Kind kind, unsigned char byte) {
  states_.push_back(State{kind, byte, -1, -1});
  return static_cast<int>(states_.size()) - 1;
}

void PartMatcher::link(int from, int to) {
  State& state = states_[static_cast<std::size_t>(from)];
  // Fills out first and out2 second, so a state holds at most two successors; epsilon states use
  // both for branching.
  if (state.out == -1) {
    state.out = to;
  } else {
    state.out2 = to;
  }
}

PartMatcher::Fragment PartMatcher::epsilon() {
  const int state = add_state(Kind::kEpsilon);
  return {state, state};
}

PartMatcher::Fragment PartMatcher::literal(std::string_view text) {
  // The epsilon states at both ends let an empty text still form a fragment, and give callers a
  // fresh, unlinked end to connect.
  Fragment fragment = epsilon();
  int last = fragment.start;
  for (char c : text) {
    const int next = add_state(Kind::kByte, static_cast<unsigned char>(c));
    link(last, next);
    last = next;
  }
  fragment.end = add_state(Kind::kEpsilon);
  link(last, fragment.end);
  return fragment;
}

PartMatcher::Fragment PartMatcher::wildcard(PartType type) {
  const bool segment = type == PartType::kSegmentWildcard;
  Fragment one = epsilon();
  // Consumes one byte. A segment wildcard takes any byte but the delimiter's first, and a full
  // wildcard any byte but CR or LF.
  const int consume = add_state(segment ? Kind::kNotDelimiter : Kind::kAnyButLineEnd);
  link(one.start, consume);
  one.end = add_state(Kind::kEpsilon);
  link(consume, one.end);
  // A segment wildcard is "one or more", a full wildcard "zero or more".
  return segment ? one_or_more(one) : zero_or_more(one);
}

PartMatcher::Fragment PartMatcher::concat(Fragment first, Fragment second) {
  link(first.end, second.start);
  return {first.start, second.end};
}

PartMatcher::Fragment PartMatcher::optional(Fragment inner) {
  // From a new start, one path runs through inner and the other goes straight to the end.
  const Fragment outer{add_state(Kind::kEpsilon), add_state(Kind::kEpsilon)};
  link(outer.start, inner.start);
  link(outer.start, outer.end);
  link(inner.end, outer.end);
  return outer;
}

PartMatcher::Fragment PartMatcher::zero_or_more(Fragment inner) {
  return optional(one_or_more(inner));
}

PartMatcher::Fragment PartMatcher::one_or_more(Fragment inner) {
  const int end = add_state(Kind::kEpsilon);
  // The link from inner's end back to its start forms the loop, and inner must be passed at least
  // once.
  link(inner.end, inner.start);
  link(inner.end, end);
  return {inner.start, end};
}

PartMatcher::Fragment PartMatcher::with_modifier(Fragment inner, PartModifier modifier) {
  switch (modifier) {
    case PartModifier::kNone:
      return inner;
    case PartModifier::kOptional:
      return optional(inner);
    case PartModifier::kZeroOrMore:
      return zero_or_more(inner);
    case PartModifier::kOneOrMore:
      return one_or_more(inner);
  }
  return inner;
}

PartMatcher::Fragment PartMatcher::part(const Part& p) {
  if (p.type == PartType::kFixedText) return with_modifier(literal(p.value), p.modifier);
  if (p.prefix.empty() && p.suffix.empty()) return with_modifier(wildcard(p.type), p.modifier);
  if (p.modifier == PartModifier::kNone || p.modifier == PartModifier::kOptional) {
    const Fragment body = concat(concat(literal(p.prefix), wildcard(p.type)), literal(p.suffix));
    return with_modifier(body, p.modifier);
  }
  // prefix W (suffix prefix W)* suffix, all optional for "*".
  const Fragment repeat = concat(concat(literal(p.suffix), literal(p.prefix)), wildcard(p.type));
  const Fragment body = concat(
      concat(concat(literal(p.prefix), wildcard(p.type)), zero_or_more(repeat)), literal(p.suffix));
  // "*" adds the option of matching nothing at all.
  return p.modifier == PartModifier::kZeroOrMore ? optional(body) : body;
}

bool PartMatcher::accepts(const State& state, unsigned char byte) const {
  switch (state.kind) {
    case Kind::kByte:
      return byte == state.byte;
    case Kind::kNotDelimiter:
      // Only the delimiter's first byte is compared; an empty delimiter lets a segment wildcard
      // take every byte.
      return delimiter_.empty() || byte != static_cast<unsigned char>(delimiter_[0]);
    case Kind::kAnyButLineEnd:
      return byte != '\n' && byte != '\r';
    case Kind::kEpsilon:
    case Kind::kMatch:
      return false;
  }
  return false;
}

void PartMatcher::add_closure(int state, std::vector<int>& set, std::vector<unsigned>& seen,
                              unsigned mark) const {
  std::vector<int> stack{state};
  while (!stack.empty()) {
    const int current = stack.back();
    stack.pop_back();
    // Skips the -1 of an unfilled link and any state already reached under this mark, which also
    // stops epsilon loops.
    if (current < 0 || seen[static_cast<std::size_t>(current)] == mark) continue;
    seen[static_cast<std::size_t>(current)] = mark;
    const State& s = states_[static_cast<std::size_t>(current)];
    if (s.kind == Kind::kEpsilon) {
      stack.push_back(s.out);
      stack.push_back(s.out2);
    } else {
      // Only consuming states and kMatch enter the set; epsilon states are passed through.
      set.push_back(current);
    }
  }
}

bool PartMatcher::matches(std::string_view value) const {
  std::vector<unsigned> seen(states_.size(), 0);
  // A new mark for each byte replaces clearing seen, so each state enters each step's set at most
  // once.
  unsigned mark = 1;
  std::vector<int> current;
  std::vector<int> next;
  add_closure(start_, current, seen, mark);
  for (char c : value) {
    ++mark;
    next.clear();
    for (int index : current) {
      const State& s = states_[static_cast<std::size_t>(index)];
      // A state that accepts the byte contributes the closure of its out link; consuming states
      // are built with only that one link.
      if (accepts(s, static_cast<unsigned char>(c))) add_closure(s.out, next, seen, mark);
    }
    current.swap(next);
    // With no live state left, no later byte can lead to a match.
    if (current.empty()) return false;
  }
  // Example: ":id" with delimiter "/" accepts "abc". It fails "a/b" at the '/', and it fails ""
  // because a segment wildcard needs at least one byte.
  for (int index : current) {
    if (states_[static_cast<std::size_t>(index)].kind == Kind::kMatch) return true;
  }
  return false;
}

}  // namespace velunor::url::detail
