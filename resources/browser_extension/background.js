// Quorvel's browser bridge. Reports the address of the active tab of the last focused window to
// the native host, and sends that tab to the block page (or a web address) when Quorvel asks.
// Addresses only ever travel as message data.
"use strict";

const api = globalThis.browser ?? globalThis.chrome;
const HOST = "app.quorvel.browser_bridge";
const BLOCK_PAGE = api.runtime.getURL("qvrl-focus.html");
// The host may be missing or Quorvel not yet installed: try again now and then.
const RETRY_MS = 5000;
// The host passes on only the start of a long address (Firefox holds data: addresses of many
// megabytes); a report is cut here already, so that it stays far below what the host reads.
const URL_KEPT = 128 * 1024;

let port = null;
let retry = null;

function scheduleRetry() {
  if (retry !== null) return;
  retry = setTimeout(() => {
    retry = null;
    connect();
  }, RETRY_MS);
}

function connect() {
  if (port) return;
  try {
    port = api.runtime.connectNative(HOST);
  } catch (e) {
    port = null;
    scheduleRetry();
    return;
  }
  port.onMessage.addListener(onHostMessage);
  port.onDisconnect.addListener(() => {
    port = null;
    scheduleRetry();
  });
  report();
}

function post(message) {
  if (!port) connect();
  if (!port) return;
  try {
    port.postMessage(message);
  } catch (e) {
    port = null;
    scheduleRetry();
  }
}

async function frontTab() {
  const tabs = await api.tabs.query({ active: true, lastFocusedWindow: true });
  return tabs.length ? tabs[0] : null;
}

// Credentials go first: they could push the host, which the checks judge, past the cut.
function reportedUrl(url) {
  if (url.length <= URL_KEPT) return url;
  try {
    const parsed = new URL(url);
    parsed.username = "";
    parsed.password = "";
    url = parsed.href;
  } catch (e) {
    // cut as it stands
  }
  let kept = url.slice(0, URL_KEPT);
  // Half of a surrogate pair would make the report unreadable.
  const last = kept.charCodeAt(kept.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) kept = kept.slice(0, -1);
  return kept;
}

async function report() {
  let tab = null;
  try {
    tab = await frontTab();
  } catch (e) {
    tab = null;
  }
  const url = tab && typeof tab.url === "string" && tab.url !== "" ? reportedUrl(tab.url) : null;
  post({ type: "tab", url: url, blockPage: BLOCK_PAGE });
}

// The block page keeps the program's query; any other target must be a web address.
function targetOf(message) {
  if (message.type === "show") {
    const query = typeof message.query === "string" ? message.query : "";
    if (query !== "" && query[0] !== "?" && query[0] !== "#") return null;
    return BLOCK_PAGE + query;
  }
  if (typeof message.url !== "string") return null;
  let url;
  try {
    url = new URL(message.url);
  } catch (e) {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

async function navigate(message) {
  const target = targetOf(message);
  if (target === null) return { ok: false, error: "address refused" };
  const tab = await frontTab();
  if (!tab) return { ok: false, error: "no tab" };
  await api.tabs.update(tab.id, { url: target });
  return { ok: true };
}

async function onHostMessage(message) {
  if (!message || typeof message !== "object") return;
  if (message.type === "status") {
    if (message.connected === true) report();
    return;
  }
  if (message.type !== "show" && message.type !== "open") return;
  let result;
  try {
    result = await navigate(message);
  } catch (e) {
    result = { ok: false, error: String((e && e.message) || e) };
  }
  post(Object.assign({ type: "done", id: message.id }, result));
}

api.tabs.onActivated.addListener(() => report());
api.tabs.onUpdated.addListener((tabId, change) => {
  if (change.url !== undefined || change.status === "complete") report();
});
api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE) report();
});
api.windows.onRemoved.addListener(() => report());
api.runtime.onStartup.addListener(connect);
api.runtime.onInstalled.addListener(connect);
connect();
