#include "app/preferences/settings_schema.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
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

// Keywords whose value is one subschema, a list of them, or an object of them, as the validator
// reads them (draft 7).
const char* const kOneSchema[] = {
    "additionalItems", "additionalProperties", "contains", "propertyNames", "not", "if", "then", "else"};
const char* const kSchemaLists[] = {"allOf", "anyOf", "oneOf"};
const char* const kSchemaObjects[] = {"properties", "patternProperties", "definitions", "dependencies"};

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

struct Node {
  const json* value = nullptr;
  Tokens tokens;  // where it lies in the schema
  std::vector<std::size_t> children;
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
    if (problem.empty()) checkShape();
  }

  std::string problem;
  std::vector<Node> nodes;
  std::vector<Tokens> referenceTargets;

 private:
  std::size_t add(const json* value, Tokens tokens) {
    auto [it, isNew] = index_.emplace(value, nodes.size());
    if (!isNew) return it->second;
    nodes.push_back(Node{value, std::move(tokens), {}, false});
    pending_.push_back(nodes.size() - 1);
    return nodes.size() - 1;
  }

  void child(std::size_t parent, const json& value, Tokens tokens) {
    if (!isSchema(value)) return;
    const std::size_t c = add(&value, std::move(tokens));
    nodes[parent].children.push_back(c);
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
      nodes[i].children.push_back(c);
      return;
    }
    auto with = [&](std::initializer_list<std::string> more) {
      Tokens t = here;
      t.insert(t.end(), more);
      return t;
    };
    for (const char* k : kOneSchema)
      if (auto it = v.find(k); it != v.end()) child(i, *it, with({k}));
    if (auto it = v.find("items"); it != v.end()) {
      if (it->is_array()) {
        for (std::size_t n = 0; n < it->size(); ++n) child(i, (*it)[n], with({"items", std::to_string(n)}));
      } else {
        child(i, *it, with({"items"}));
      }
    }
    for (const char* k : kSchemaLists)
      if (auto it = v.find(k); it != v.end() && it->is_array())
        for (std::size_t n = 0; n < it->size(); ++n) child(i, (*it)[n], with({k, std::to_string(n)}));
    for (const char* k : kSchemaObjects)
      if (auto it = v.find(k); it != v.end() && it->is_object())
        for (auto m = it->begin(); m != it->end(); ++m) child(i, m.value(), with({k, m.key()}));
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

  // No cycle, and a bounded number of ways to each subschema and of steps to reach it: the
  // validator recurses once for each step and validates a subschema once for each way.
  void checkShape() {
    enum class Mark : std::uint8_t { none, open, done };
    std::vector<Mark> marks(nodes.size(), Mark::none);
    std::vector<std::size_t> order;  // finishing order
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
    marks[0] = Mark::open;
    while (!stack.empty()) {
      auto& [n, next] = stack.back();
      if (next < nodes[n].children.size()) {
        const std::size_t c = nodes[n].children[next++];
        if (marks[c] == Mark::open) {
          problem = "a \"$ref\" cycle runs through " + pointerText(nodes[c].tokens);
          return;
        }
        if (marks[c] == Mark::none) {
          marks[c] = Mark::open;
          stack.emplace_back(c, 0);
        }
        continue;
      }
      marks[n] = Mark::done;
      order.push_back(n);
      stack.pop_back();
    }
    std::vector<std::size_t> ways(nodes.size(), 0), depth(nodes.size(), 0);
    ways[0] = 1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const std::size_t n = *it;
      if (ways[n] > kMaxSchemaPaths) {
        problem =
            "the schema is too complex: " + pointerText(nodes[n].tokens) + " is reached in too many ways";
        return;
      }
      if (depth[n] > kMaxSchemaDepth) {
        problem = "the schema is too deep at " + pointerText(nodes[n].tokens);
        return;
      }
      for (std::size_t c : nodes[n].children) {
        ways[c] = std::min(ways[c] + ways[n], kMaxSchemaPaths + 1);
        depth[c] = std::max(depth[c], depth[n] + 1);
      }
    }
  }

  const json& root_;
  std::unordered_map<const json*, std::size_t> index_;
  std::vector<std::size_t> pending_;
};

// Every text of the document and every member name, and the member names alone.
void collectTexts(const json& document, std::set<std::string>& texts, std::set<std::string>& names) {
  std::vector<const json*> pending{&document};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      texts.insert(v->get<std::string>());
    } else if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        texts.insert(it.key());
        names.insert(it.key());
        pending.push_back(&it.value());
      }
    } else if (v->is_array()) {
      for (const json& e : *v) pending.push_back(&e);
    }
  }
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
  if (!walk.problem.empty()) {
    out.problem = walk.problem;
    return out;
  }

  std::unordered_map<const json*, bool> isSchemaNode;
  for (const Node& n : walk.nodes) isSchemaNode[n.value] = !n.isReference;
  // Those members move when their patterns are decided, so nothing may point into them.
  for (const Tokens& target : walk.referenceTargets) {
    const json* node = &schema;
    for (const std::string& t : target) {
      auto known = isSchemaNode.find(node);
      if (known != isSchemaNode.end() && known->second && node->is_object() &&
          (t == "patternProperties" ||
           (t == "additionalProperties" && node->contains("patternProperties")))) {
        out.problem = "a \"$ref\" points into the patternProperties at " + pointerText(target);
        return out;
      }
      node = node->is_array() ? &(*node)[static_cast<std::size_t>(std::stoul(t))] : &node->at(t);
    }
  }

  std::unordered_map<std::string, std::unique_ptr<RE2>> patterns;
  auto regex = [&](const std::string& p) -> const RE2* {
    auto it = patterns.find(p);
    if (it != patterns.end()) return it->second.get();
    std::unique_ptr<RE2> re = compiled(p, out.problem);
    if (!re) return nullptr;
    return patterns.emplace(p, std::move(re)).first->second.get();
  };
  for (const Node& n : walk.nodes) {
    if (n.isReference || !n.value->is_object()) continue;
    if (auto p = n.value->find("pattern"); p != n.value->end() && p->is_string() && !regex(*p)) return out;
    if (auto pp = n.value->find("patternProperties"); pp != n.value->end() && pp->is_object())
      for (auto it = pp->begin(); it != pp->end(); ++it)
        if (!regex(it.key())) return out;
  }

  std::set<std::string> texts, names;
  collectTexts(document, texts, names);
  json copy = schema;
  // Decided patternProperties' subschemas are kept in one list at the root, named so as to
  // meet nothing of the schema's own.
  std::string heldName = "x-quorvel-held";
  while (copy.is_object() && copy.contains(heldName)) heldName += "-";
  json held = json::array();

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < walk.nodes.size(); ++i)
    if (!walk.nodes[i].isReference && walk.nodes[i].value->is_object()) order.push_back(i);
  // The deepest first: a node's moved members are then decided already.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return walk.nodes[a].tokens.size() > walk.nodes[b].tokens.size();
  });

  for (std::size_t i : order) {
    json& node = *locate(copy, walk.nodes[i].tokens);
    // A malformed list of its own the validator refuses anyway.
    if (node.contains("allOf") && !node["allOf"].is_array()) continue;
    json added = json::array();
    // The texts `accepts` refuses, each noted with `message`.
    auto refused = [&](const std::function<bool(const std::string&)>& accepts, const std::string& message,
                       std::map<std::string, std::string>& noted) {
      json list = json::array();
      for (const std::string& t : texts)
        if (!accepts(t)) {
          list.push_back(t);
          noted.emplace(t, message);
        }
      return list;
    };
    if (auto p = node.find("pattern"); p != node.end() && p->is_string()) {
      const RE2* re = regex(*p);
      json list = refused([re](const std::string& t) { return RE2::PartialMatch(t, *re); }, kPatternMessage,
                          out.patternRefusals);
      if (!list.empty()) added.push_back(json{{"not", {{"enum", std::move(list)}}}});
      node.erase("pattern");
    }
    if (auto f = node.find("format"); f != node.end() && f->is_string()) {
      const std::string format = *f;
      if (format == "date" || format == "time" || format == "date-time") {
        json list = refused([&format](const std::string& t) { return matchesDateFormat(format, t); },
                            "String should be a valid " + format, out.formatRefusals);
        if (!list.empty()) added.push_back(json{{"if", {{"enum", std::move(list)}}}, {"then", false}});
        node.erase("format");
      }
    }
    if (auto pp = node.find("patternProperties"); pp != node.end() && pp->is_object()) {
      auto ref = [&](json value) {
        held.push_back(std::move(value));
        return json{{"$ref", "#/" + heldName + "/" + std::to_string(held.size() - 1)}};
      };
      std::vector<std::pair<const RE2*, json>> decided;
      for (auto it = pp->begin(); it != pp->end(); ++it)
        decided.emplace_back(regex(it.key()), ref(std::move(it.value())));
      std::optional<json> additional;
      if (auto a = node.find("additionalProperties"); a != node.end()) additional = ref(*a);
      const json* properties =
          node.contains("properties") && node["properties"].is_object() ? &node["properties"] : nullptr;
      json each = json::object();
      for (const std::string& name : names) {
        json schemas = json::array();
        for (const auto& [re, target] : decided)
          if (RE2::PartialMatch(name, *re)) schemas.push_back(target);
        if (schemas.empty() && additional && !(properties && properties->contains(name)))
          schemas.push_back(*additional);
        if (!schemas.empty()) each[name] = schemas.size() == 1 ? schemas[0] : json{{"allOf", schemas}};
      }
      node.erase("patternProperties");
      node.erase("additionalProperties");
      if (!each.empty()) added.push_back(json{{"properties", each}});
    }
    if (added.empty()) continue;
    json& all = node["allOf"];
    if (all.is_null()) all = json::array();
    for (json& a : added) all.push_back(std::move(a));
  }
  if (!held.empty()) copy[heldName] = std::move(held);
  out.schema = std::move(copy);
  return out;
}

}  // namespace app
