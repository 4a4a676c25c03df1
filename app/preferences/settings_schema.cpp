#include "app/preferences/settings_schema.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace app {
namespace {

using nlohmann::json;
using Tokens = std::vector<std::string>;

// The validator's own messages for what it would have refused.
constexpr const char* kPatternMessage = "Failed to match regex specified by 'pattern' constraint.";
constexpr const char* kTypeMessage = "Value type not permitted by 'type' constraint.";

// How a keyword's subschema applies: to the value itself, to a part of it (a member, an item, a
// member's name), or not at all (definitions). Only the parts consume anything of the document.
enum class Applies : std::uint8_t {
  same,        // $ref, allOf, anyOf, oneOf, not, if, then, else, dependencies
  member,      // properties: the member of that name
  pattern,     // patternProperties: the members whose names it matches
  additional,  // additionalProperties: the members neither of those take
  everyItem,   // items, one schema: every item
  itemAt,      // items, a list: the item at that place
  laterItems,  // additionalItems: the items after an items list
  contained,   // contains: every item
  names,       // propertyNames: every member's name
  never,       // definitions
};

struct Keyword {
  const char* name;
  Applies applies;
};
// Keywords whose value is one subschema, a list of them, or an object of them, as the validator
// reads them (draft 7); items is read apart.
const Keyword kOneSchema[] = {{"additionalItems", Applies::laterItems},
                              {"additionalProperties", Applies::additional},
                              {"contains", Applies::contained},
                              {"propertyNames", Applies::names},
                              {"not", Applies::same},
                              {"if", Applies::same},
                              {"then", Applies::same},
                              {"else", Applies::same}};
const char* const kSchemaLists[] = {"allOf", "anyOf", "oneOf"};
const Keyword kSchemaObjects[] = {{"properties", Applies::member},
                                  {"patternProperties", Applies::pattern},
                                  {"definitions", Applies::never},
                                  {"dependencies", Applies::same}};

bool isSchema(const json& v) { return v.is_object() || v.is_boolean(); }

std::string pointerText(const Tokens& tokens) {
  std::string out = "#";
  for (const std::string& t : tokens) {
    out += '/';
    for (char c : t) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  }
  return out;
}

std::unique_ptr<RE2> compiled(const std::string& pattern, std::string& problem) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) {
    problem = "the pattern \"" + pattern + "\" cannot be used: " + re->error();
    return nullptr;
  }
  return re;
}

struct Edge {
  std::size_t to = 0;
  Applies applies = Applies::same;
  std::string key;        // member: the name; pattern: the expression
  std::size_t index = 0;  // itemAt: the place
};

struct Node {
  const json* value = nullptr;
  Tokens tokens;  // where it lies in the schema
  std::vector<Edge> edges;
  bool isReference = false;
};

// Every subschema the validator can reach from the root, through keywords and references.
class SchemaWalk {
 public:
  explicit SchemaWalk(const json& root) : root_(root) {
    add(&root, {});
    while (problem.empty() && !pending_.empty()) {
      const std::size_t i = pending_.back();
      pending_.pop_back();
      visit(i);
    }
    if (problem.empty()) orderSameValueEdges();
  }

  std::string problem;
  std::vector<Node> nodes;
  std::vector<Tokens> referenceTargets;
  // Each node's place in an order in which every edge to the same value leads further on.
  std::vector<std::size_t> rank;

 private:
  std::size_t add(const json* value, Tokens tokens) {
    auto [it, isNew] = index_.emplace(value, nodes.size());
    if (!isNew) return it->second;
    nodes.push_back(Node{value, std::move(tokens), {}, false});
    pending_.push_back(nodes.size() - 1);
    return nodes.size() - 1;
  }

  void child(std::size_t parent, const json& value, Tokens tokens, Applies applies, std::string key = {},
             std::size_t index = 0) {
    if (!isSchema(value)) return;
    const std::size_t c = add(&value, std::move(tokens));
    nodes[parent].edges.push_back(Edge{c, applies, std::move(key), index});
  }

  void visit(std::size_t i) {
    const json& v = *nodes[i].value;
    if (!v.is_object()) return;
    const Tokens here = nodes[i].tokens;
    if (auto ref = v.find("$ref"); ref != v.end()) {
      // The validator reads a reference alone, its siblings left out.
      nodes[i].isReference = true;
      if (!ref->is_string()) {
        problem = "the \"$ref\" at " + pointerText(here) + " is no text";
        return;
      }
      Tokens target;
      const json* node = resolve(ref->get<std::string>(), target);
      if (!node) return;
      if (!isSchema(*node)) {
        problem = "the \"$ref\" \"" + ref->get<std::string>() + "\" points at no schema";
        return;
      }
      referenceTargets.push_back(target);
      const std::size_t c = add(node, std::move(target));
      nodes[i].edges.push_back(Edge{c, Applies::same, {}, 0});
      return;
    }
    auto with = [&](std::initializer_list<std::string> more) {
      Tokens t = here;
      t.insert(t.end(), more);
      return t;
    };
    for (const Keyword& k : kOneSchema)
      if (auto it = v.find(k.name); it != v.end()) child(i, *it, with({k.name}), k.applies);
    if (auto it = v.find("items"); it != v.end()) {
      if (it->is_array()) {
        for (std::size_t n = 0; n < it->size(); ++n)
          child(i, (*it)[n], with({"items", std::to_string(n)}), Applies::itemAt, {}, n);
      } else {
        child(i, *it, with({"items"}), Applies::everyItem);
      }
    }
    for (const char* k : kSchemaLists)
      if (auto it = v.find(k); it != v.end() && it->is_array())
        for (std::size_t n = 0; n < it->size(); ++n)
          child(i, (*it)[n], with({k, std::to_string(n)}), Applies::same);
    for (const Keyword& k : kSchemaObjects)
      if (auto it = v.find(k.name); it != v.end() && it->is_object())
        for (auto m = it->begin(); m != it->end(); ++m)
          child(i, m.value(), with({k.name, m.key()}), k.applies, m.key());
  }

  // A reference read as the validator reads it: "#", then a pointer whose trailing slashes and
  // empty tokens it skips, each token with "~1", then "~0", then %-escapes decoded.
  const json* resolve(const std::string& reference, Tokens& tokens) {
    auto refuse = [&](const std::string& why) -> const json* {
      problem = "the \"$ref\" \"" + reference + "\" " + why;
      return nullptr;
    };
    if (reference.empty() || reference[0] != '#') return refuse("points outside the schema");
    const std::string pointer = reference.substr(1);
    if (!pointer.empty() && pointer[0] != '/') return refuse("is no pointer");
    if (static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/')) > kMaxSchemaDepth)
      return refuse("is too long");
    const json* node = &root_;
    std::size_t at = 0;
    while (at < pointer.size()) {
      const std::size_t end = std::min(pointer.find('/', at + 1), pointer.size());
      std::string token = pointer.substr(at + 1, end - at - 1);
      at = end;
      if (token.empty()) continue;
      std::optional<std::string> decoded = decodedToken(token);
      if (!decoded) return refuse("holds a malformed escape");
      if (node->is_array()) {
        std::uint64_t n = 0;
        try {
          n = std::stoul(*decoded);
        } catch (const std::exception&) {
          return refuse("points at nothing");
        }
        if (n >= node->size()) return refuse("points at nothing");
        node = &(*node)[static_cast<std::size_t>(n)];
        tokens.push_back(std::to_string(n));
      } else if (node->is_object()) {
        auto it = node->find(*decoded);
        if (it == node->end()) return refuse("points at nothing");
        node = &*it;
        tokens.push_back(*decoded);
      } else {
        return refuse("points at nothing");
      }
    }
    return node;
  }

  static std::optional<std::string> decodedToken(std::string token) {
    auto replace = [&](const std::string& from, const std::string& to) {
      for (std::size_t p = token.find(from); p != std::string::npos; p = token.find(from, p + to.size()))
        token.replace(p, from.size(), to);
    };
    replace("~1", "/");
    replace("~0", "~");
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
      if (token[i] != '%') {
        out += token[i];
        continue;
      }
      if (i + 2 >= token.size()) return std::nullopt;
      const std::string digits = token.substr(i + 1, 2);
      if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
          !std::isxdigit(static_cast<unsigned char>(digits[1])))
        return std::nullopt;
      out += static_cast<char>(std::stoi(digits, nullptr, 16));
      i += 2;
    }
    return out;
  }

  // A cycle through edges that keep to the same value would have the validator recurse without
  // end; one that takes a part of the value on each round ends with the document. Every node is
  // looked at, named or not.
  void orderSameValueEdges() {
    enum class Mark : std::uint8_t { none, open, done };
    std::vector<Mark> marks(nodes.size(), Mark::none);
    std::vector<std::size_t> finished;
    for (std::size_t start = 0; start < nodes.size(); ++start) {
      if (marks[start] != Mark::none) continue;
      std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
      marks[start] = Mark::open;
      while (!stack.empty()) {
        auto& [n, next] = stack.back();
        if (next < nodes[n].edges.size()) {
          const Edge& e = nodes[n].edges[next++];
          if (e.applies != Applies::same) continue;
          if (marks[e.to] == Mark::open) {
            problem = "a \"$ref\" cycle that takes nothing of the settings runs through " +
                      pointerText(nodes[e.to].tokens);
            return;
          }
          if (marks[e.to] == Mark::none) {
            marks[e.to] = Mark::open;
            stack.emplace_back(e.to, 0);
          }
          continue;
        }
        marks[n] = Mark::done;
        finished.push_back(n);
        stack.pop_back();
      }
    }
    rank.assign(nodes.size(), 0);
    for (std::size_t i = 0; i < finished.size(); ++i) rank[finished[i]] = finished.size() - 1 - i;
  }

  const json& root_;
  std::unordered_map<const json*, std::size_t> index_;
  std::vector<std::size_t> pending_;
};

using RegexLookup = std::function<const RE2*(const std::string&)>;

struct Reach {
  std::size_t ways = 0;
  std::size_t depth = 0;
};
// The subschemas a value takes, by their nodes' ranks.
using Reached = std::map<std::size_t, Reach>;

// What the validator does with `document`: which subschemas it applies to each value, along how
// many ways, and how deep it recurses; why that is too much, or "". The walk is as bounded as
// what it measures.
std::string costProblem(const SchemaWalk& walk, const json& document, const RegexLookup& regex) {
  std::vector<std::size_t> byRank(walk.nodes.size());
  for (std::size_t n = 0; n < walk.nodes.size(); ++n) byRank[walk.rank[n]] = n;
  std::size_t steps = 0;
  auto reach = [&](Reached& into, std::size_t node, const Reach& from) {
    ++steps;
    Reach& r = into[walk.rank[node]];
    r.ways = std::min(r.ways + from.ways, kMaxSchemaPaths + 1);
    r.depth = std::max(r.depth, from.depth + 1);
  };
  std::map<std::pair<std::string, std::string>, bool> matches;
  auto matching = [&](const std::string& pattern, const std::string& name) {
    auto [it, isNew] = matches.emplace(std::pair{pattern, name}, false);
    if (isNew) it->second = RE2::PartialMatch(name, *regex(pattern));
    return it->second;
  };

  struct Part {
    const json* value;  // none: a member's name
    Reached reached;
  };
  std::vector<Part> pending;
  pending.push_back(Part{&document, Reached{{walk.rank[0], Reach{1, 0}}}});
  while (!pending.empty()) {
    Part part = std::move(pending.back());
    pending.pop_back();
    // The value's own subschemas, each after every one that leads to it.
    for (auto it = part.reached.begin(); it != part.reached.end(); ++it) {
      const Node& node = walk.nodes[byRank[it->first]];
      const Reach here = it->second;
      if (here.ways > kMaxSchemaPaths)
        return "the schema is too complex: " + pointerText(node.tokens) + " is reached in too many ways";
      if (here.depth > kMaxSchemaDepth) return "the schema is too deep at " + pointerText(node.tokens);
      steps += here.ways;
      if (steps > kMaxValidationSteps) return "the schema is too complex for these settings";
      for (const Edge& e : node.edges)
        if (e.applies == Applies::same) reach(part.reached, e.to, here);
    }
    const json* value = part.value;
    if (!value || !(value->is_object() || value->is_array())) continue;
    // Then what each part of it takes.
    std::map<const json*, Reached> parts;
    std::map<std::string, Reached> names;
    for (const auto& [r, here] : part.reached) {
      const Node& node = walk.nodes[byRank[r]];
      if (value->is_object()) {
        const json* properties = nullptr;
        if (auto p = node.value->find("properties"); p != node.value->end() && p->is_object())
          properties = &*p;
        for (const Edge& e : node.edges) {
          if (e.applies == Applies::member) {
            if (auto m = value->find(e.key); m != value->end()) reach(parts[&*m], e.to, here);
            continue;
          }
          if (e.applies != Applies::pattern && e.applies != Applies::additional &&
              e.applies != Applies::names)
            continue;
          for (auto m = value->begin(); m != value->end(); ++m) {
            if (steps > kMaxValidationSteps) return "the schema is too complex for these settings";
            ++steps;
            if (e.applies == Applies::names) {
              reach(names[m.key()], e.to, here);
            } else if (e.applies == Applies::pattern) {
              if (matching(e.key, m.key())) reach(parts[&m.value()], e.to, here);
            } else if (!(properties && properties->contains(m.key())) &&
                       std::none_of(node.edges.begin(), node.edges.end(), [&](const Edge& p) {
                         return p.applies == Applies::pattern && matching(p.key, m.key());
                       })) {
              reach(parts[&m.value()], e.to, here);
            }
          }
        }
        continue;
      }
      const json* items = nullptr;
      if (auto i = node.value->find("items"); i != node.value->end() && i->is_array()) items = &*i;
      for (const Edge& e : node.edges) {
        if (e.applies == Applies::itemAt) {
          if (e.index < value->size()) reach(parts[&(*value)[e.index]], e.to, here);
          continue;
        }
        if (e.applies != Applies::everyItem && e.applies != Applies::contained &&
            e.applies != Applies::laterItems)
          continue;
        if (e.applies == Applies::laterItems && !items) continue;
        for (std::size_t n = e.applies == Applies::laterItems ? items->size() : 0; n < value->size(); ++n) {
          if (steps > kMaxValidationSteps) return "the schema is too complex for these settings";
          reach(parts[&(*value)[n]], e.to, here);
        }
      }
    }
    for (auto& [v, reached] : parts) pending.push_back(Part{v, std::move(reached)});
    for (auto& [name, reached] : names) pending.push_back(Part{nullptr, std::move(reached)});
  }
  return "";
}

// What a document holds that a decided keyword looks at.
struct DocumentValues {
  std::set<std::string> texts;          // every text and every member name
  std::set<std::string> names;          // the member names alone
  std::map<std::string, json> numbers;  // every number, by its JSON text
};

DocumentValues collectValues(const json& document) {
  DocumentValues out;
  std::vector<const json*> pending{&document};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      out.texts.insert(v->get<std::string>());
    } else if (v->is_number()) {
      out.numbers.emplace(v->dump(), *v);
    } else if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        out.texts.insert(it.key());
        out.names.insert(it.key());
        pending.push_back(&it.value());
      }
    } else if (v->is_array()) {
      for (const json& e : *v) pending.push_back(&e);
    }
  }
  return out;
}

bool isIntegralFloat(const json& number) {
  if (!number.is_number_float()) return false;
  const double d = number.get<double>();
  return std::isfinite(d) && std::trunc(d) == d;
}

// Wide enough for a number's digits times ten, whatever its digits.
__extension__ using Wide = unsigned __int128;

// A number as its shortest JSON text writes it: digits x 10^exponent, the sign left out.
struct DecimalForm {
  Wide digits = 0;
  int exponent = 0;
};

std::optional<DecimalForm> decimalForm(const json& number) {
  const std::string text = number.dump();
  DecimalForm out;
  int significant = 0;
  std::size_t i = text[0] == '-' ? 1 : 0;
  for (bool fraction = false; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      fraction = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    if (out.digits == 0 && text[i] == '0') {
      if (fraction) --out.exponent;
      continue;
    }
    // A double has 17 digits at most, a 64-bit integer 20: far inside 128 bits.
    if (++significant > 20) return std::nullopt;
    out.digits = out.digits * 10 + static_cast<unsigned>(text[i] - '0');
    if (fraction) --out.exponent;
  }
  if (i < text.size()) {
    try {
      out.exponent += std::stoi(text.substr(i + 1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return out;
}

// Whether `value` is a whole multiple of `divisor` (> 0), worked out on their decimal forms, so
// 19.99 is a multiple of 0.01 and every integer one of 1e-8, as written. Unknown: nullopt.
std::optional<bool> isMultiple(const json& value, const json& divisor) {
  std::optional<DecimalForm> x = decimalForm(value), d = decimalForm(divisor);
  if (!x || !d || d->digits == 0) return std::nullopt;
  if (x->digits == 0) return true;
  // value / divisor = (X / D) x 10^k: whole when D x 10^-k divides X, or D divides X x 10^k.
  const long k = static_cast<long>(x->exponent) - d->exponent;
  if (k < 0) {
    Wide m = d->digits;
    for (long n = 0; n < -k; ++n) {
      if (m > x->digits) return false;
      m *= 10;
    }
    return x->digits % m == 0;
  }
  Wide r = x->digits % d->digits;
  for (long n = 0; n < k && r != 0; ++n) r = r * 10 % d->digits;
  return r == 0;
}

json* locate(json& root, const Tokens& tokens) {
  json* node = &root;
  for (const std::string& t : tokens) {
    if (node->is_array()) {
      node = &(*node)[static_cast<std::size_t>(std::stoul(t))];
    } else {
      node = &(*node)[t];
    }
  }
  return node;
}

// A `$ref` into a patternProperties (or the additionalProperties beside one) would point at what
// moves when its patterns are decided; why, or "".
std::string referenceIntoMovedMembers(const json& schema, const SchemaWalk& walk) {
  std::unordered_map<const json*, bool> isSchemaNode;
  for (const Node& n : walk.nodes) isSchemaNode[n.value] = !n.isReference;
  for (const Tokens& target : walk.referenceTargets) {
    const json* node = &schema;
    for (const std::string& t : target) {
      auto known = isSchemaNode.find(node);
      if (known != isSchemaNode.end() && known->second && node->is_object() &&
          (t == "patternProperties" || (t == "additionalProperties" && node->contains("patternProperties"))))
        return "a \"$ref\" points into the patternProperties at " + pointerText(target);
      node = node->is_array() ? &(*node)[static_cast<std::size_t>(std::stoul(t))] : &node->at(t);
    }
  }
  return "";
}

// The schema's regular expressions, each compiled by RE2 once.
class Patterns {
 public:
  // nullptr when RE2 cannot take `pattern`; `problem` then says why.
  const RE2* operator()(const std::string& pattern) {
    auto it = compiled_.find(pattern);
    if (it != compiled_.end()) return it->second.get();
    std::unique_ptr<RE2> re = compiled(pattern, problem);
    if (!re) return nullptr;
    return compiled_.emplace(pattern, std::move(re)).first->second.get();
  }
  // Every `pattern` and `patternProperties` name the validator can reach, compiled; false at the
  // first that RE2 cannot take.
  bool compileAll(const SchemaWalk& walk) {
    for (const Node& n : walk.nodes) {
      if (n.isReference || !n.value->is_object()) continue;
      if (auto p = n.value->find("pattern"); p != n.value->end() && p->is_string() && !(*this)(*p))
        return false;
      if (auto pp = n.value->find("patternProperties"); pp != n.value->end() && pp->is_object())
        for (auto it = pp->begin(); it != pp->end(); ++it)
          if (!(*this)(it.key())) return false;
    }
    return true;
  }

  std::string problem;

 private:
  std::unordered_map<std::string, std::unique_ptr<RE2>> compiled_;
};

// The keywords of the schema that are decided for one document rather than left to the
// validator, and what the deciding refused.
class Decider {
 public:
  Decider(const json& document, Patterns& patterns, PreparedSchema& out)
      : values_(collectValues(document)),
        holdsIntegralFloats_(std::any_of(values_.numbers.begin(), values_.numbers.end(),
                                         [](const auto& n) { return isIntegralFloat(n.second); })),
        patterns_(patterns),
        out_(out) {}

  // `schema` with every subschema the walk reaches decided.
  json decided(const json& schema, const SchemaWalk& walk) {
    json copy = schema;
    // Decided patternProperties' subschemas are kept in one list at the root, named so as to
    // meet nothing of the schema's own.
    heldName_ = "x-quorvel-held";
    while (copy.is_object() && copy.contains(heldName_)) heldName_ += "-";
    held_ = json::array();

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < walk.nodes.size(); ++i)
      if (!walk.nodes[i].isReference && walk.nodes[i].value->is_object()) order.push_back(i);
    // The deepest first: a node's moved members are then decided already.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return walk.nodes[a].tokens.size() > walk.nodes[b].tokens.size();
    });
    for (std::size_t i : order) decideNode(*locate(copy, walk.nodes[i].tokens));
    if (!held_.empty()) copy[heldName_] = std::move(held_);
    return copy;
  }

 private:
  void decideNode(json& node) {
    // A malformed list of its own the validator refuses anyway.
    if (node.contains("allOf") && !node["allOf"].is_array()) return;
    json added = json::array();
    decidePattern(node, added);
    decideFormat(node, added);
    decideMultipleOf(node, added);
    decideIntegerType(node, added);
    decidePatternProperties(node, added);
    if (added.empty()) return;
    json& all = node["allOf"];
    if (all.is_null()) all = json::array();
    for (json& a : added) all.push_back(std::move(a));
  }

  // The document's texts `accepts` refuses, each noted with `message`.
  json refusedTexts(const std::function<bool(const std::string&)>& accepts, const std::string& message,
                    std::map<std::string, std::string>& noted) const {
    json list = json::array();
    for (const std::string& t : values_.texts)
      if (!accepts(t)) {
        list.push_back(t);
        noted.emplace(json(t).dump(), message);
      }
    return list;
  }
  // The same for the document's numbers.
  json refusedNumbers(const std::function<bool(const json&)>& accepts, const std::string& message,
                      std::map<std::string, std::string>& noted) const {
    json list = json::array();
    for (const auto& [text, number] : values_.numbers)
      if (!accepts(number)) {
        list.push_back(number);
        noted.emplace(text, message);
      }
    return list;
  }

  void decidePattern(json& node, json& added) {
    auto p = node.find("pattern");
    if (p == node.end() || !p->is_string()) return;
    const RE2* re = patterns_(*p);
    json list = refusedTexts([re](const std::string& t) { return RE2::PartialMatch(t, *re); },
                             kPatternMessage, out_.notRefusals);
    if (!list.empty()) added.push_back(json{{"not", {{"enum", std::move(list)}}}});
    node.erase("pattern");
  }

  void decideFormat(json& node, json& added) {
    auto f = node.find("format");
    if (f == node.end() || !f->is_string()) return;
    const std::string format = *f;
    if (format != "date" && format != "time" && format != "date-time") return;
    json list = refusedTexts([&format](const std::string& t) { return matchesDateFormat(format, t); },
                             "String should be a valid " + format, out_.conditionalRefusals);
    if (!list.empty()) added.push_back(json{{"if", {{"enum", std::move(list)}}}, {"then", false}});
    node.erase("format");
  }

  // The validator's multipleOf works in binary fractions: 0.01 does not divide 19.99 there.
  void decideMultipleOf(json& node, json& added) {
    auto m = node.find("multipleOf");
    if (m == node.end() || !m->is_number() || !(m->get<double>() > 0)) return;
    const json divisor = *m;
    json list = refusedNumbers([&divisor](const json& n) { return isMultiple(n, divisor).value_or(false); },
                               "Value should be a multiple of " + divisor.dump(), out_.notRefusals);
    if (!list.empty()) added.push_back(json{{"not", {{"enum", std::move(list)}}}});
    node.erase("multipleOf");
  }

  // A whole number written with a point (2.0) is an integer; the validator takes only what was
  // stored as one.
  void decideIntegerType(json& node, json& added) {
    auto t = node.find("type");
    if (t == node.end() || !holdsIntegralFloats_) return;
    json types = t->is_array() ? *t : json::array({*t});
    const bool integer = std::find(types.begin(), types.end(), "integer") != types.end();
    const bool number = std::find(types.begin(), types.end(), "number") != types.end();
    if (!integer || number) return;
    for (json& type : types)
      if (type == "integer") type = "number";
    *t = t->is_array() ? types : types[0];
    json list = refusedNumbers([](const json& n) { return !n.is_number_float() || isIntegralFloat(n); },
                               kTypeMessage, out_.conditionalRefusals);
    if (!list.empty()) added.push_back(json{{"if", {{"enum", std::move(list)}}}, {"then", false}});
  }

  // Each member name of the document gets the subschemas its patterns (else the additional
  // one) give it, by reference into the held list.
  void decidePatternProperties(json& node, json& added) {
    auto pp = node.find("patternProperties");
    if (pp == node.end() || !pp->is_object()) return;
    auto ref = [&](json value) {
      held_.push_back(std::move(value));
      return json{{"$ref", "#/" + heldName_ + "/" + std::to_string(held_.size() - 1)}};
    };
    std::vector<std::pair<const RE2*, json>> byPattern;
    for (auto it = pp->begin(); it != pp->end(); ++it)
      byPattern.emplace_back(patterns_(it.key()), ref(std::move(it.value())));
    std::optional<json> additional;
    if (auto a = node.find("additionalProperties"); a != node.end()) additional = ref(*a);
    const json* properties =
        node.contains("properties") && node["properties"].is_object() ? &node["properties"] : nullptr;
    json each = json::object();
    for (const std::string& name : values_.names) {
      json schemas = json::array();
      for (const auto& [re, target] : byPattern)
        if (RE2::PartialMatch(name, *re)) schemas.push_back(target);
      if (schemas.empty() && additional && !(properties && properties->contains(name)))
        schemas.push_back(*additional);
      if (!schemas.empty()) each[name] = schemas.size() == 1 ? schemas[0] : json{{"allOf", schemas}};
    }
    node.erase("patternProperties");
    node.erase("additionalProperties");
    if (!each.empty()) added.push_back(json{{"properties", each}});
  }

  const DocumentValues values_;
  const bool holdsIntegralFloats_;
  Patterns& patterns_;
  PreparedSchema& out_;
  std::string heldName_;
  json held_;
};

}  // namespace

bool matchesDateFormat(const std::string& format, const std::string& text) {
  static const RE2 date("([0-9]+)-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[01])");
  static const RE2 time(
      "([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]|60)(\\.[0-9]+)?(([Zz])|([\\+|\\-]([01][0-9]|2[0-3]):[0-5]["
      "0-9]))");
  static const RE2 dateTime(
      "([0-9]+)-(0[1-9]|1[012])-(0[1-9]|[12][0-9]|3[01])[Tt]([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]|60)("
      "\\.[0-"
      "9]+)?(([Zz])|([\\+|\\-]([01][0-9]|2[0-3]):[0-5][0-9]))");
  // The day's range by its month; February takes 29 in any year.
  auto dayFits = [](int month, int day) {
    const int limit =
        month == 2 ? 29 : (month <= 7 ? (month % 2 == 0 ? 30 : 31) : (month % 2 != 0 ? 30 : 31));
    return day <= limit;
  };
  std::string year;
  int month = 0, day = 0;
  if (format == "date") return RE2::FullMatch(text, date, &year, &month, &day) && dayFits(month, day);
  if (format == "time") return RE2::FullMatch(text, time);
  if (format == "date-time")
    return RE2::FullMatch(text, dateTime, &year, &month, &day) && dayFits(month, day);
  return true;
}

PreparedSchema prepareSchema(const json& schema, const json& document) {
  PreparedSchema out;
  SchemaWalk walk(schema);
  out.problem = walk.problem;
  if (out.problem.empty()) out.problem = referenceIntoMovedMembers(schema, walk);
  if (!out.problem.empty()) return out;
  Patterns patterns;
  if (!patterns.compileAll(walk)) {
    out.problem = patterns.problem;
    return out;
  }
  out.problem = costProblem(walk, document, [&patterns](const std::string& p) { return patterns(p); });
  if (!out.problem.empty()) return out;
  out.schema = Decider(document, patterns, out).decided(schema, walk);
  return out;
}

}  // namespace app
