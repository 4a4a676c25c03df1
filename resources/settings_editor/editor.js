// The settings editor page the program ships. The Settings tab hands it the settings document
// (loadSettingsDataFromMac) and the installed applications (LoadInstalledApps). Save asks the
// program to check the document ("setting_check", answered through settingsChecked), so the page
// and the Save never disagree; every error is shown beside its field, and only a document without
// errors is posted back as JSON text under "setting_saved". Members the page does not show are
// kept as they came. Every value reaches the page as text (text nodes and input values), never as
// markup.
"use strict";

(function () {
  var SECTIONS = [
    { key: "morningHabits", title: "Morning habits", item: "habit", isBreak: false },
    { key: "eveningHabits", title: "Evening habits", item: "habit", isBreak: false },
    { key: "breakActivities", title: "Break activities", item: "activity", isBreak: true }
  ];

  var state = {
    original: undefined, // the document as it came, to tell a new one from the same again
    doc: null,
    requests: 0, // checks asked so far
    checking: null, // the check awaited: {request, text, errors}
    apps: [], // desktop entry file names, e.g. "org.gnome.Calculator.desktop"
    appMode: new WeakMap(), // an item switched to application mode before it has applications
    errorSlots: {}
  };

  // --- small helpers ----------------------------------------------------------------------------

  function el(tag, props, children) {
    var node = document.createElement(tag);
    Object.keys(props || {}).forEach(function (k) {
      if (k === "text") node.textContent = props[k];
      else if (k === "dataset") Object.keys(props[k]).forEach(function (d) { node.dataset[d] = props[k][d]; });
      else node[k] = props[k];
    });
    (children || []).forEach(function (c) { if (c) node.appendChild(c); });
    return node;
  }

  function key(path) {
    return path.join(".");
  }

  function isObject(v) {
    return v !== null && typeof v === "object" && !Array.isArray(v);
  }

  function clone(v) {
    return v === undefined ? undefined : JSON.parse(JSON.stringify(v));
  }

  function textOf(v) {
    return v === undefined || v === null ? "" : String(v);
  }

  function status(text) {
    document.getElementById("status").textContent = text;
  }

  // An application's key, as the program names applications: the entry's file name without
  // ".desktop", lower-cased.
  function applicationKey(entry) {
    return entry.replace(/\.desktop$/, "").toLowerCase();
  }

  // --- fields -----------------------------------------------------------------------------------

  function errorSlot(path) {
    var slot = el("p", { className: "error", id: key(path) + ".error", hidden: true });
    slot.setAttribute("role", "alert");
    state.errorSlots[key(path)] = slot;
    return slot;
  }

  function field(labelText, input, path, hint) {
    input.id = key(path);
    var label = el("label", { htmlFor: input.id, text: labelText });
    return el("div", { className: "field" }, [label, input, hint || null, errorSlot(path)]);
  }

  function textField(labelText, owner, member, path, placeholder) {
    var input = el("input", { type: "text", value: textOf(owner[member]), placeholder: placeholder || "" });
    input.addEventListener("input", function () { owner[member] = input.value; });
    return field(labelText, input, path);
  }

  // A whole number; an empty field removes the member, other text stays text for the check to name.
  function numberField(labelText, owner, member, path, min, max, unitHint) {
    var input = el("input", { type: "number", value: textOf(owner[member]), min: String(min), max: String(max), step: "1" });
    var hint = unitHint ? el("span", { className: "hint" }) : null;
    function update() {
      var text = input.value.trim();
      if (text === "") delete owner[member];
      else owner[member] = Number.isFinite(Number(text)) ? Number(text) : text;
      if (hint) hint.textContent = unitHint(owner[member]);
    }
    input.addEventListener("input", update);
    if (hint) hint.textContent = unitHint(owner[member]);
    return field(labelText, input, path, hint);
  }

  function checkbox(labelText, owner, member, path, onChange) {
    var input = el("input", { type: "checkbox", checked: owner[member] === true || owner[member] === 1 });
    input.id = key(path);
    input.addEventListener("change", function () {
      owner[member] = input.checked;
      if (onChange) onChange(input.checked);
    });
    return el("div", { className: "field check" }, [input, el("label", { htmlFor: input.id, text: labelText }),
      errorSlot(path)]);
  }

  // A list of texts: each with its Remove button, and a field to add one.
  function textList(labelText, owner, member, path, placeholder, suggestions) {
    if (owner[member] !== undefined && !Array.isArray(owner[member]))
      return el("p", { className: "note", text: labelText + ": kept as it is (not a list)." });
    var box = el("div", { className: "field list" });
    var entries = el("ul", { className: "entries" });
    function draw() {
      entries.textContent = "";
      (owner[member] || []).forEach(function (entry, i) {
        var remove = el("button", { type: "button", className: "small", id: key(path.concat([i])) + ".remove",
          text: "Remove" });
        remove.setAttribute("aria-label", "Remove " + textOf(entry));
        remove.addEventListener("click", function () {
          owner[member].splice(i, 1);
          draw();
        });
        entries.appendChild(el("li", {}, [el("span", { className: "entry", text: textOf(entry) }), remove,
          errorSlot(path.concat([i]))]));
      });
      if (!(owner[member] || []).length) entries.appendChild(el("li", { className: "empty", text: "None." }));
    }
    var input = el("input", { type: "text", id: key(path) + ".input", placeholder: placeholder || "" });
    if (suggestions) {
      var list = el("datalist", { id: key(path) + ".choices" });
      suggestions.forEach(function (s) { list.appendChild(el("option", { value: s.value, label: s.label })); });
      input.setAttribute("list", list.id);
      box.appendChild(list);
    }
    var add = el("button", { type: "button", className: "small", id: key(path) + ".add", text: "Add" });
    function addEntry() {
      var text = input.value.trim();
      if (text === "") return;
      if (!Array.isArray(owner[member])) owner[member] = [];
      owner[member].push(text);
      input.value = "";
      draw();
    }
    add.addEventListener("click", addEntry);
    input.addEventListener("keydown", function (e) {
      if (e.key === "Enter") {
        e.preventDefault();
        addEntry();
      }
    });
    draw();
    var label = el("label", { htmlFor: input.id, text: labelText });
    box.appendChild(label);
    box.appendChild(entries);
    box.appendChild(el("div", { className: "adder" }, [input, add]));
    box.appendChild(errorSlot(path));
    return box;
  }

  function durationHint(value) {
    if (typeof value !== "number" || !Number.isInteger(value) || value < 0) return "";
    var minutes = Math.floor(value / 60), seconds = value % 60;
    return minutes ? "= " + minutes + " min" + (seconds ? " " + seconds + " s" : "") : "= " + seconds + " s";
  }

  // --- one habit or activity --------------------------------------------------------------------

  function inAppMode(item) {
    return (Array.isArray(item.allowApps) && item.allowApps.length > 0) || state.appMode.get(item) === true;
  }

  function itemCard(section, list, index) {
    var item = list[index];
    var path = [section.key, index];
    var card = el("fieldset", { className: "card", id: key(path) });
    var legend = el("legend", { text: (section.item === "habit" ? "Habit " : "Activity ") + (index + 1) });
    card.appendChild(legend);
    if (!isObject(item)) {
      card.appendChild(el("p", { className: "note", text: "An entry the editor cannot show; it is kept as it is." }));
      card.appendChild(moveButtons(section, list, index));
      return card;
    }
    card.appendChild(textField("Name", item, "name", path.concat(["name"]), "e.g. Stretch"));
    card.appendChild(numberField("Duration (seconds)", item, "durationSeconds", path.concat(["durationSeconds"]),
      0, 86400, durationHint));
    card.appendChild(textList("Videos (web addresses, one is picked each time)", item, "videoUrl",
      path.concat(["videoUrl"]), "https://"));

    var question = textField("Question", item, "logQuantityQuestion", path.concat(["logQuantityQuestion"]),
      "How many did you do?");
    question.hidden = !(item.logQuantity === true || item.logQuantity === 1);
    card.appendChild(checkbox("Ask how many when done", item, "logQuantity", path.concat(["logQuantity"]),
      function (on) { question.hidden = !on; }));
    card.appendChild(question);

    if (section.isBreak) {
      card.appendChild(checkbox("Part of every break", item, "includeInEveryBreak",
        path.concat(["includeInEveryBreak"])));
      card.appendChild(checkbox("May be chosen in office mode", item, "isOfficeFriendly",
        path.concat(["isOfficeFriendly"])));
      if (item.type === "random-choice" && Array.isArray(item.choices) && item.choices.length) {
        var names = item.choices.map(function (c) { return isObject(c) ? textOf(c.name) : "?"; });
        card.appendChild(el("p", { className: "note",
          text: "Chooses one of " + names.length + " alternatives at random: " + names.join(", ") + "." }));
      }
    }

    var apps = el("div", { className: "apps" });
    var appsShown = inAppMode(item);
    apps.hidden = !appsShown;
    var suggestions = state.apps.map(function (entry) {
      return { value: applicationKey(entry), label: entry.replace(/\.desktop$/, "") };
    });
    apps.appendChild(textList("Allowed applications", item, "allowApps", path.concat(["allowApps"]),
      "an application", suggestions));
    apps.appendChild(textList("Allowed web sites", item, "allowUrls", path.concat(["allowUrls"]), "example.org"));
    var mode = el("input", { type: "checkbox", checked: appsShown, id: key(path) + ".appMode" });
    mode.addEventListener("change", function () {
      state.appMode.set(item, mode.checked);
      if (!mode.checked && Array.isArray(item.allowApps)) item.allowApps = [];
      render();
    });
    card.appendChild(el("div", { className: "field check" }, [mode,
      el("label", { htmlFor: mode.id, text: "Done in its own applications (everything else is hidden)" })]));
    card.appendChild(apps);
    card.appendChild(moveButtons(section, list, index));
    return card;
  }

  function moveButtons(section, list, index) {
    var path = [section.key, index];
    function button(id, text, enabled, act) {
      var b = el("button", { type: "button", className: "small", id: key(path) + "." + id, text: text,
        disabled: !enabled });
      b.addEventListener("click", function () {
        act();
        render();
      });
      return b;
    }
    return el("div", { className: "actions" }, [
      button("up", "Move up", index > 0, function () { list.splice(index - 1, 0, list.splice(index, 1)[0]); }),
      button("down", "Move down", index < list.length - 1,
        function () { list.splice(index + 1, 0, list.splice(index, 1)[0]); }),
      button("remove", "Remove", true, function () { list.splice(index, 1); })
    ]);
  }

  function sectionBlock(section) {
    var doc = state.doc;
    var block = el("section", { id: section.key }, [el("h2", { text: section.title }), errorSlot([section.key])]);
    if (doc[section.key] !== undefined && !Array.isArray(doc[section.key])) {
      block.appendChild(el("p", { className: "note", text: "Kept as it is: not a list the editor can show." }));
      return block;
    }
    var list = doc[section.key] || [];
    list.forEach(function (_, i) { block.appendChild(itemCard(section, list, i)); });
    if (!list.length) block.appendChild(el("p", { className: "note", text: "None yet." }));
    var add = el("button", { type: "button", id: section.key + ".add",
      text: section.item === "habit" ? "Add a habit" : "Add an activity" });
    add.addEventListener("click", function () {
      if (!Array.isArray(doc[section.key])) doc[section.key] = [];
      doc[section.key].push({ name: "", durationSeconds: 60, videoUrl: [] });
      render();
      var name = document.getElementById(key([section.key, doc[section.key].length - 1, "name"]));
      if (name) name.focus();
    });
    block.appendChild(add);
    return block;
  }

  function dayBlock() {
    var doc = state.doc;
    return el("section", { id: "day" }, [
      el("h2", { text: "Your day" }),
      textField("Start time", doc, "startTime", ["startTime"], "07:30"),
      textField("Shut-off time", doc, "shutOffTime", ["shutOffTime"], "21:00"),
      numberField("Break every (minutes)", doc, "breakAfterMinutes", ["breakAfterMinutes"], 1, 1440)
    ]);
  }

  function render() {
    var form = document.getElementById("form");
    state.errorSlots = {};
    form.textContent = "";
    form.appendChild(errorSlot([]));
    form.appendChild(dayBlock());
    SECTIONS.forEach(function (s) { form.appendChild(sectionBlock(s)); });
    form.hidden = false;
    document.getElementById("save").disabled = state.checking !== null;
  }

  // --- checking and saving ----------------------------------------------------------------------

  // What the schema cannot say: application mode needs an application.
  function pageErrors(doc) {
    var errors = [];
    SECTIONS.forEach(function (s) {
      (Array.isArray(doc[s.key]) ? doc[s.key] : []).forEach(function (item, i) {
        if (isObject(item) && state.appMode.get(item) === true &&
            !(Array.isArray(item.allowApps) && item.allowApps.length))
          errors.push({ path: [s.key, i, "allowApps"],
            message: "Add an application, or turn \u201cDone in its own applications\u201d off." });
      });
    });
    return errors;
  }

  function showErrors(errors) {
    Object.keys(state.errorSlots).forEach(function (k) {
      state.errorSlots[k].textContent = "";
      state.errorSlots[k].hidden = true;
    });
    var first = null;
    errors.forEach(function (e) {
      // The nearest field that shows the place, else the form's own slot.
      var path = e.path.slice();
      while (path.length && !state.errorSlots[key(path)]) path.pop();
      var slot = state.errorSlots[key(path)];
      slot.hidden = false;
      slot.textContent = slot.textContent ? slot.textContent + " " + e.message : e.message;
      if (!first) first = slot;
    });
    if (first) {
      var input = document.getElementById(first.id.replace(/\.error$/, ""));
      (input && input.focus ? input : first).focus();
      first.scrollIntoView({ block: "center" });
    }
  }

  function bridge() {
    var handlers = window.webkit && window.webkit.messageHandlers;
    return handlers && handlers.setting_check && handlers.setting_saved ? handlers : null;
  }

  function setChecking(checking) {
    state.checking = checking;
    document.getElementById("save").disabled = !state.doc || checking !== null;
  }

  // The document as it stands is sent for the program's check; what is posted later is that very
  // text, whatever is typed meanwhile.
  function save() {
    if (!state.doc || state.checking) return false;
    var handlers = bridge();
    if (!handlers) {
      status("This page is not open in Quorvel: nothing was saved.");
      return false;
    }
    state.requests += 1;
    var text = JSON.stringify(state.doc);
    setChecking({ request: state.requests, text: text, errors: pageErrors(state.doc) });
    status("Checking your settings\u2026");
    handlers.setting_check.postMessage(JSON.stringify({ request: state.requests, settings: state.doc }));
    return true;
  }

  // --- what the Settings tab calls --------------------------------------------------------------

  // The program's answer to a check: {request, outcome: "valid" | "notValid" | "failed", errors:
  // [{path, message}], message}. An answer to another check than the one awaited changes nothing.
  window.settingsChecked = function (answer) {
    var checking = state.checking;
    if (!checking || !isObject(answer) || answer.request !== checking.request) return "not awaited";
    setChecking(null);
    var errors = checking.errors.concat((Array.isArray(answer.errors) ? answer.errors : []).filter(function (e) {
      return isObject(e) && Array.isArray(e.path) && typeof e.message === "string";
    }));
    showErrors(errors);
    if (answer.outcome === "failed") {
      status(typeof answer.message === "string" ? answer.message : "Your settings can not be validated.");
      return "failed";
    }
    if (errors.length || answer.outcome !== "valid") {
      status(errors.length === 1 ? "One field needs a change." :
        errors.length ? errors.length + " fields need a change." : "Your settings are not valid.");
      return "errors";
    }
    var handlers = bridge();
    if (!handlers) return "no bridge";
    handlers.setting_saved.postMessage(checking.text);
    status("Sent to Quorvel: it checks the settings, then starts again with them.");
    return "sent";
  };

  window.loadSettingsDataFromMac = function (settings) {
    // The same document again (the tab shown once more) keeps what is being edited.
    if (state.doc && JSON.stringify(settings) === JSON.stringify(state.original)) return "kept";
    state.original = clone(settings);
    state.doc = isObject(settings) ? clone(settings) : {};
    state.appMode = new WeakMap();
    // A check of the document that was there is answered for nothing.
    setChecking(null);
    render();
    status(isObject(settings) ? "Your settings: change them, then Save." :
      "No settings could be read: these start empty.");
    return "loaded";
  };

  window.LoadInstalledApps = function (list) {
    state.apps = isObject(list) && Array.isArray(list.installedApps) ?
      list.installedApps.filter(function (a) { return typeof a === "string"; }) : [];
    if (state.doc) render();
    return state.apps.length;
  };

  document.getElementById("save").addEventListener("click", save);
})();
