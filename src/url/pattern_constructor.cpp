/*
 * Splits a URL Pattern constructor string into its component patterns. The input becomes code
 * points and a lenient token list, and ConstructorStringParser walks the tokens with one state per
 * component. component_start_ marks where the current component's text began. On a delimiter,
 * change_state stores the text from component_start_ to the current token in the field of the
 * state being left, fills defaults for skipped components and moves on. rewind instead returns to
 * component_start_ so the same tokens are read again in another state. Tokens inside a group never
 * change state.
 */
#include "url/pattern_constructor.h"

#include <vector>

#include "url/pattern_parser.h"
#include "url/pattern_tokenizer.h"
#include "url/text.h"

namespace velunor::url::detail {
namespace {

enum class State {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

bool is_one_of(State state, std::initializer_list<State> states) {
  for (State s : states) {
    if (s == state) return true;
  }
  return false;
}

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Result<PatternInit> run() {
    // token_increment_ is reset to 1 on each pass. change_state and rewind set it to 0 because
    // they have already placed token_index_ where reading must continue.
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::kEnd) {
        // No ':' ended a protocol, so the whole string is relative. It is read again from its
        // start as a hash, a search or a pathname, chosen by its first token. Example: "/a?b"
        // gives pathname "/a" and search "b".
        if (state_ == State::kInit) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else {
            change_state(State::kPathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::kAuthority) {
          rewind_and_set_state(State::kHostname);
          token_index_ += token_increment_;
          continue;
        }
        // Stores the text of the last component.
        change_state(State::kDone, 0);
        break;
      }
      if (tokens_[token_index_].type == TokenType::kOpen) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Tokens inside a group are skipped. The closing token lowers the depth and then goes
      // through step like any other token.
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::kClose) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (Status s = step(); !s) return Error{s.error()};
      token_index_ += token_increment_;
    }
    // A hostname with no port gets an empty port pattern.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  Status step() {
    switch (state_) {
      case State::kInit:
        // A top-level ':' means the text read so far is a protocol, so parsing rewinds to read it
        // again in that state.
        if (is_char(token_index_, ':')) rewind_and_set_state(State::kProtocol);
        break;
      case State::kProtocol:
        if (is_char(token_index_, ':')) {
          // Whether the protocol text can match a special scheme decides the next state; an error
          // from that check stops the parse.
          auto special = protocol_pattern_matches_special_scheme(component_string());
          if (!special) return Error{special.error()};
          protocol_is_special_ = *special;
          State next = State::kPathname;
          std::size_t skip = 1;
          // "//" after ':' skips all three tokens into the authority. A special protocol without
          // it still reads an authority, as in "https:example.com", and any other protocol goes
          // straight to a pathname, as in "data:text".
          if (is_char(token_index_ + 1, '/') && is_char(token_index_ + 2, '/')) {
            next = State::kAuthority;
            skip = 3;
          } else if (protocol_is_special_) {
            next = State::kAuthority;
          }
          change_state(next, skip);
        }
        break;
      case State::kAuthority:
        // Looks ahead for user-info. A '@' means the authority starts with a username, so it is
        // read again from its start; a path, search or hash delimiter first means there is no
        // user-info.
        if (is_char(token_index_, '@')) {
          rewind_and_set_state(State::kUsername);
        } else if (is_char(token_index_, '/') || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::kHostname);
        }
        break;
      case State::kUsername:
        if (is_char(token_index_, ':')) {
          change_state(State::kPassword, 1);
        } else if (is_char(token_index_, '@')) {
          change_state(State::kHostname, 1);
        }
        break;
      case State::kPassword:
        if (is_char(token_index_, '@')) change_state(State::kHostname, 1);
        break;
      case State::kHostname:
        // The bracket depth keeps the colons of "[::1]" from starting a port.
        if (is_char(token_index_, '[')) {
          ++ipv6_bracket_depth_;
        } else if (is_char(token_index_, ']')) {
          --ipv6_bracket_depth_;
        } else if (is_char(token_index_, ':') && ipv6_bracket_depth_ == 0) {
          change_state(State::kPort, 1);
        } else if (is_char(token_index_, '/')) {
          // Skip 0 because the '/' belongs to the pathname.
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPort:
        if (is_char(token_index_, '/')) {
          change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kPathname:
        if (is_search_prefix()) {
          change_state(State::kSearch, 1);
        } else if (is_hash_prefix()) {
          change_state(State::kHash, 1);
        }
        break;
      case State::kSearch:
        if (is_hash_prefix()) change_state(State::kHash, 1);
        break;
      case State::kHash:
      case State::kDone:
        break;
    }
    return {};
  }

  const Token& safe_token(std::size_t index) const {
    // An out-of-range index, such as the look-ahead token_index_ + 2, gets the last token instead.
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // A non-special pattern character: the literal text value, not syntax.
  bool is_char(std::size_t index, char value) const {
    const Token& token = safe_token(index);
    // Only literal one-character tokens count, so the ':' of a name token such as ":id" is never a
    // protocol or port delimiter.
    if (token.value.size() != 1 || token.value[0] != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }

  bool is_search_prefix() const {
    if (is_char(token_index_, '?')) return true;
    // A non-char token with value "?" is a search prefix at the start, or after anything but a
    // name, regexp, group close or asterisk. After those it is a modifier: in "/:id?" the '?'
    // makes id optional.
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::kName && previous != TokenType::kRegexp &&
           previous != TokenType::kClose && previous != TokenType::kAsterisk;
  }

  bool is_hash_prefix() const { return is_char(token_index_, '#'); }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  std::string component_string() const {
    // Token index fields are code-point offsets into input_; the range is encoded again as UTF-8.
    const std::size_t begin = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    std::string out;
    for (std::size_t i = begin; i < end && i < input_.size(); ++i) {
      append_utf8(out, input_[i]);
    }
    return out;
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::kProtocol:
        return &result_.protocol;
      case State::kUsername:
        return &result_.username;
      case State::kPassword:
        return &result_.password;
      case State::kHostname:
        return &result_.hostname;
      case State::kPort:
        return &result_.port;
      case State::kPathname:
        return &result_.pathname;
      case State::kSearch:
        return &result_.search;
      case State::kHash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  void change_state(State new_state, std::size_t skip) {
    // The state being left stores its text; kInit, kAuthority and kDone have no field.
    if (std::optional<std::string>* target = field(state_)) *target = component_string();
    if (state_ != State::kInit && new_state != State::kDone) {
      const bool before_host = is_one_of(
          state_, {State::kProtocol, State::kAuthority, State::kUsername, State::kPassword});
      if (before_host &&
          is_one_of(new_state, {State::kPort, State::kPathname, State::kSearch, State::kHash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if ((before_host || is_one_of(state_, {State::kHostname, State::kPort})) &&
          is_one_of(new_state, {State::kSearch, State::kHash}) && !result_.pathname) {
        result_.pathname = protocol_is_special_ ? "/" : "";
      }
      if ((before_host || is_one_of(state_, {State::kHostname, State::kPort, State::kPathname})) &&
          new_state == State::kHash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    // The next component starts after the skipped delimiter tokens.
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  PatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_is_special_ = false;
  State state_ = State::kInit;
};

}  // namespace

Result<PatternInit> parse_constructor_string(std::string_view input) {
  // Tokenized with the lenient policy; is_char takes invalid-char tokens as literal characters.
  std::u32string code_points = to_code_points(input);
  auto tokens = tokenize(code_points, TokenizePolicy::kLenient);
  if (!tokens) return Error{tokens.error()};
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace velunor::url::detail
