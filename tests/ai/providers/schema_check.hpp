#pragma once
// Checks a request body against the OpenAPI schemas the tests keep (tests/data/openai), strictly:
// beside the schema's own rules, an object member the schema does not name is a violation, so a
// body the service would ignore or refuse fails here too.
//
//   SchemaCheck check("chat_completion_request.json");
//   EXPECT_EQ(check.violations(body, "CreateChatCompletionRequest"), std::vector<std::string>{});
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillo::testing {

class SchemaCheck {
public:
  explicit SchemaCheck(const std::string& file) {
    std::ifstream in(std::string(QUILLO_TEST_DATA) + "/openai/" + file);
    schemas_ = nlohmann::json::parse(in).at("schemas");
  }

  // Each violation as "<path>: <what>"; empty when the value satisfies the schema.
  std::vector<std::string> violations(const nlohmann::json& value, const std::string& schema) const {
    std::vector<std::string> out;
    check(value, schemas_.at(schema), "$", out);
    return out;
  }

private:
  using J = nlohmann::json;

  const J& resolve(const J& schema) const {
    if (schema.is_object() && schema.contains("$ref")) {
      std::string ref = schema["$ref"];
      return resolve(schemas_.at(ref.substr(ref.rfind('/') + 1)));
    }
    return schema;
  }

  // The members an object may carry: its properties and those of everything it is allOf.
  // False when it takes any member (additionalProperties set, or no properties named at all).
  bool named_members(const J& schema, std::set<std::string>& names) const {
    const J& s = resolve(schema);
    bool closed = true;
    if (s.contains("additionalProperties") && s["additionalProperties"] != false) closed = false;
    if (s.contains("properties"))
      for (const auto& [k, v] : s["properties"].items()) names.insert(k);
    if (s.contains("allOf"))
      for (const auto& sub : s["allOf"]) closed = named_members(sub, names) && closed;
    return closed;
  }

  static bool type_ok(const J& v, const std::string& type) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "integer") return v.is_number_integer();
    if (type == "number") return v.is_number();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    return false;
  }

  // `strict`: members the schema does not name are violations (off for the parts of an allOf,
  // whose members are counted together).
  void check(const J& v, const J& schema, const std::string& path, std::vector<std::string>& out,
             bool strict = true) const {
    const J& s = resolve(schema);
    if (!s.is_object()) return;
    if (v.is_null() && s.value("nullable", false)) return;
    if (s.contains("type")) {
      bool ok = false;
      if (s["type"].is_array()) {
        for (const auto& t : s["type"]) ok = ok || type_ok(v, t.get<std::string>());
      } else {
        ok = type_ok(v, s["type"].get<std::string>());
      }
      if (!ok) {
        out.push_back(path + ": not of type " + s["type"].dump());
        return;
      }
    }
    if (s.contains("enum") && std::find(s["enum"].begin(), s["enum"].end(), v) == s["enum"].end())
      out.push_back(path + ": " + v.dump() + " is not one of " + s["enum"].dump());
    if (v.is_number()) {
      if (s.contains("minimum") && v.get<double>() < s["minimum"].get<double>()) out.push_back(path + ": below the minimum");
      if (s.contains("maximum") && v.get<double>() > s["maximum"].get<double>()) out.push_back(path + ": above the maximum");
    }
    if (v.is_array()) {
      if (s.contains("minItems") && v.size() < s["minItems"].get<std::size_t>()) out.push_back(path + ": too few items");
      if (s.contains("maxItems") && v.size() > s["maxItems"].get<std::size_t>()) out.push_back(path + ": too many items");
      if (s.contains("items"))
        for (std::size_t i = 0; i < v.size(); ++i) check(v[i], s["items"], path + "[" + std::to_string(i) + "]", out);
    }
    if (s.contains("allOf"))
      for (const auto& sub : s["allOf"]) check(v, sub, path, out, false);
    if (v.is_object()) {
      if (s.contains("required"))
        for (const auto& r : s["required"])
          if (!v.contains(r.get<std::string>())) out.push_back(path + ": member " + r.dump() + " is missing");
      if (s.contains("properties"))
        for (const auto& [k, sub] : s["properties"].items())
          if (v.contains(k)) check(v[k], sub, path + "." + k, out);
    }
    for (const char* key : {"anyOf", "oneOf"}) {
      if (!s.contains(key)) continue;
      std::size_t matching = 0;
      std::vector<std::string> closest;
      for (const auto& sub : s[key]) {
        std::vector<std::string> errs;
        check(v, sub, path, errs);
        if (errs.empty()) ++matching;
        else if (closest.empty() || errs.size() < closest.size()) closest = errs;
      }
      if (matching == 0) {
        out.push_back(path + ": matches none of " + key);
        for (auto& e : closest) out.push_back("  " + e);
      } else if (std::string(key) == "oneOf" && matching > 1) {
        out.push_back(path + ": matches more than one of oneOf");
      }
    }
    if (strict && v.is_object() && (s.contains("properties") || s.contains("allOf"))) {
      std::set<std::string> names;
      if (named_members(s, names))
        for (const auto& [k, _] : v.items())
          if (!names.contains(k)) out.push_back(path + ": member \"" + k + "\" is not in the schema");
    }
  }

  J schemas_;
};

}  // namespace quillo::testing
