#pragma once
// User-defaults values as JSON that keeps their kind, for the simulated host's transcript and the
// scenario files.
//
// Top level: one member naming the kind, {"bool":b} {"int":n} {"real":x} {"string":s}
// {"date":"yyyy-MM-dd HH:mm:ss"} {"data":base64} {"array":[...]} {"dict":{...}}. Inside arrays and
// dicts bool, int, real and string are plain JSON (an integral number is an Int, any other a Real)
// and arrays and dicts are plain JSON arrays and objects; dates and data stay typed objects, so an
// object whose only member is "date" or "data" with a string is read as that kind. Dates are wall
// time in the installed host's time zone (UTC without a host); reading also takes ".SSS".
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/os/value.h"

namespace sim {

nlohmann::json typedValueToJson(const os::Value& value);
// nullopt with a reason in `error` when the JSON is not such a value.
std::optional<os::Value> typedValueFromJson(const nlohmann::json& json, std::string* error = nullptr);

}  // namespace sim
