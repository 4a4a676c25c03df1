// The settings schema's checks in the page, so a person sees what is wrong beside the field before
// anything is sent. The program checks the document again before it stores it; this covers the
// keywords of JSON Schema (draft 7) that the settings schema uses and the common ones besides.
// Errors are {path: [member names and indexes], message}; a "required" error names the missing
// member's own path.
"use strict";

var SchemaCheck = (function () {
  // A reference leads at most this many times in a row before a branch gives up, and one check
  // looks at most this many subschemas: a schema that refers to itself cannot hold the page.
  var MAX_DEPTH = 64;
  var MAX_VISITS = 100000;
  var visits = 0;

  function typeOf(value) {
    if (value === null) return "null";
    if (Array.isArray(value)) return "array";
    if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
    return typeof value;
  }

  function hasType(value, type) {
    var actual = typeOf(value);
    return actual === type || (type === "number" && actual === "integer");
  }

  var TYPE_TEXTS = {
    string: "Enter a text.",
    integer: "Enter a whole number.",
    number: "Enter a number.",
    boolean: "Must be on or off.",
    array: "Must be a list.",
    object: "Must be a group of settings.",
    "null": "Must be empty."
  };

  function equal(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
  }

  function resolve(root, reference) {
    if (typeof reference !== "string" || reference.charAt(0) !== "#") return undefined;
    var node = root;
    var tokens = reference.slice(1).split("/");
    for (var i = 0; i < tokens.length; i++) {
      if (tokens[i] === "") continue;
      var token;
      try {
        token = decodeURIComponent(tokens[i].replace(/~1/g, "/").replace(/~0/g, "~"));
      } catch (e) {
        return undefined;
      }
      if (node === null || typeof node !== "object" || !Object.prototype.hasOwnProperty.call(node, token))
        return undefined;
      node = node[token];
    }
    return node;
  }

  function length(text) {
    return Array.from(text).length;
  }

  function check(value, schema, path, root, depth, errors) {
    if (schema === true || schema === undefined) return;
    if (schema === false) {
      errors.push({ path: path, message: "Not allowed here." });
      return;
    }
    if (schema === null || typeof schema !== "object") return;
    if (depth > MAX_DEPTH || ++visits > MAX_VISITS) return;
    if (Object.prototype.hasOwnProperty.call(schema, "$ref")) {
      check(value, resolve(root, schema.$ref), path, root, depth + 1, errors);
      return;
    }

    if (schema.type !== undefined) {
      var types = Array.isArray(schema.type) ? schema.type : [schema.type];
      if (!types.some(function (t) { return hasType(value, t); })) {
        errors.push({ path: path, message: TYPE_TEXTS[types[0]] || "Not of the right kind." });
        return;
      }
    }
    if (schema.enum !== undefined && Array.isArray(schema.enum) &&
        !schema.enum.some(function (v) { return equal(v, value); }))
      errors.push({ path: path, message: "Not one of the allowed values." });
    if (schema.const !== undefined && !equal(schema.const, value))
      errors.push({ path: path, message: "Not the allowed value." });

    if (typeof value === "number") {
      if (typeof schema.minimum === "number" && value < schema.minimum)
        errors.push({ path: path, message: "At least " + schema.minimum + "." });
      if (typeof schema.maximum === "number" && value > schema.maximum)
        errors.push({ path: path, message: "At most " + schema.maximum + "." });
      if (typeof schema.exclusiveMinimum === "number" && value <= schema.exclusiveMinimum)
        errors.push({ path: path, message: "More than " + schema.exclusiveMinimum + "." });
      if (typeof schema.exclusiveMaximum === "number" && value >= schema.exclusiveMaximum)
        errors.push({ path: path, message: "Less than " + schema.exclusiveMaximum + "." });
    }

    if (typeof value === "string") {
      if (typeof schema.minLength === "number" && length(value) < schema.minLength)
        errors.push({ path: path, message: schema.minLength === 1 ? "Must not be empty." :
          "At least " + schema.minLength + " characters." });
      if (typeof schema.maxLength === "number" && length(value) > schema.maxLength)
        errors.push({ path: path, message: "At most " + schema.maxLength + " characters." });
      if (typeof schema.pattern === "string") {
        var pattern = null;
        try {
          pattern = new RegExp(schema.pattern, "u");
        } catch (e) {
          pattern = null;
        }
        if (pattern && !pattern.test(value))
          errors.push({ path: path, message: schema.description ? "Not in the expected form: " + schema.description :
            "Not in the expected form." });
      }
    }

    if (Array.isArray(value)) {
      if (typeof schema.minItems === "number" && value.length < schema.minItems)
        errors.push({ path: path, message: "At least " + schema.minItems + " entries." });
      if (typeof schema.maxItems === "number" && value.length > schema.maxItems)
        errors.push({ path: path, message: "At most " + schema.maxItems + " entries." });
      if (Array.isArray(schema.items)) {
        schema.items.forEach(function (itemSchema, i) {
          if (i < value.length) check(value[i], itemSchema, path.concat([i]), root, depth, errors);
        });
      } else if (schema.items !== undefined) {
        value.forEach(function (item, i) { check(item, schema.items, path.concat([i]), root, depth, errors); });
      }
    }

    if (typeOf(value) === "object") {
      if (Array.isArray(schema.required))
        schema.required.forEach(function (name) {
          if (!Object.prototype.hasOwnProperty.call(value, name))
            errors.push({ path: path.concat([name]), message: "Enter a value." });
        });
      var properties = schema.properties && typeof schema.properties === "object" ? schema.properties : {};
      Object.keys(value).forEach(function (name) {
        if (Object.prototype.hasOwnProperty.call(properties, name)) {
          check(value[name], properties[name], path.concat([name]), root, depth, errors);
        } else if (schema.additionalProperties !== undefined) {
          check(value[name], schema.additionalProperties, path.concat([name]), root, depth, errors);
        }
      });
    }

    if (Array.isArray(schema.allOf))
      schema.allOf.forEach(function (s) { check(value, s, path, root, depth + 1, errors); });
    if (Array.isArray(schema.anyOf) && !schema.anyOf.some(function (s) { return passes(value, s, root, depth + 1); }))
      errors.push({ path: path, message: "Not an allowed value." });
    if (Array.isArray(schema.oneOf) &&
        schema.oneOf.filter(function (s) { return passes(value, s, root, depth + 1); }).length !== 1)
      errors.push({ path: path, message: "Not an allowed value." });
    if (schema.not !== undefined && passes(value, schema.not, root, depth + 1))
      errors.push({ path: path, message: "Not an allowed value." });
  }

  function passes(value, schema, root, depth) {
    var errors = [];
    check(value, schema, [], root, depth, errors);
    return errors.length === 0;
  }

  return {
    // The errors of `value` against `schema`, in document order.
    errors: function (value, schema) {
      var errors = [];
      visits = 0;
      if (schema && typeof schema === "object") check(value, schema, [], schema, 0, errors);
      return errors;
    }
  };
})();
