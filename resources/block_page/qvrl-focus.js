// The block page: why the tab was sent here, from the address's query. Every value is outside
// text and goes into the page as text only; the way back is offered only to a web address.
"use strict";

(function () {
  var query = new URLSearchParams(window.location.search);
  // The first value of each key; a missing key is null.
  var oldUrl = query.get("old_url");
  var blockType = query.get("block_type");
  var endTime = query.get("focus_mode_end_time");
  var focusMode = query.get("focus_mode");
  var isFocus = blockType === null && (endTime !== null || focusMode !== null);

  var texts = {
    "always-blocked": ["This site is always blocked", "You asked Quorvel to keep this site closed at all times."],
    "break-activity": ["Not now: you are on a break", "This site is not part of your break activity."],
    "morning-habit": ["Not now: your morning routine runs", "This site is not part of your morning habit."],
    "evening-habit": ["Not now: your evening routine runs", "This site is not part of your evening habit."]
  };
  var title = "This site is blocked right now";
  var reason = "This site is not allowed at the moment.";
  if (isFocus) {
    title = "Stay focused";
    reason = "This site is not allowed in your focus mode.";
  } else if (blockType !== null && Object.prototype.hasOwnProperty.call(texts, blockType)) {
    title = texts[blockType][0];
    reason = texts[blockType][1];
  }
  document.title = title + " · Quorvel";
  document.getElementById("title").textContent = title;
  document.getElementById("reason").textContent = reason;

  function show(id, text) {
    var element = document.getElementById(id);
    element.textContent = text;
    element.hidden = false;
  }
  if (isFocus && focusMode) show("focus", "Focus mode: " + focusMode);
  // "yyyy-MM-ddTHH:mm:ss" in the user's own time.
  var end = endTime ? /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}):\d{2}$/.exec(endTime) : null;
  if (isFocus && end) show("until", "Until " + end[2] + " on " + end[1]);

  if (oldUrl) {
    show("address", oldUrl);
    var target = null;
    try {
      target = new URL(oldUrl);
    } catch (e) {
      target = null;
    }
    // javascript:, data:, file: and every other scheme get no link.
    if (target && (target.protocol === "http:" || target.protocol === "https:")) {
      document.getElementById("backLink").href = target.href;
      document.getElementById("back").hidden = false;
    }
  }
})();
