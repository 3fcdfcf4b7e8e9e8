// zuva-web's pages: the network's status at a glance and one station's plots.
// Everything comes from this server: /api/stations for the status, /ws/data/ for values.
"use strict";

const REFRESH_MS = 4000;
const SVG = "http://www.w3.org/2000/svg";

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function svg(tag, attrs, text) {
  const e = document.createElementNS(SVG, tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function utc(iso) { return iso ? iso.replace("T", " ").replace(/\.000Z$|Z$/, "") : "–"; }
function hhmmss(ms) { return new Date(ms).toISOString().substr(11, 8); }
function lag(s) {
  if (s === null || s === undefined) return "–";
  if (s < 120) return s + " s";
  if (s < 7200) return Math.round(s / 60) + " min";
  if (s < 172800) return (s / 3600).toFixed(1) + " h";
  return (s / 86400).toFixed(1) + " d";
}
function pct(r) { return r === null || r === undefined ? "–" : (r * 100).toFixed(2) + " %"; }
function num(v, digits, unit) { return v === null || v === undefined ? "–" : v.toFixed(digits) + (unit || ""); }
function whole(v) { return v === null || v === undefined ? "–" : String(Math.round(v)); }

async function getJson(url) {
  const r = await fetch(url, { cache: "no-store" });
  if (!r.ok) throw new Error(url + ": HTTP " + r.status);
  return r.json();
}

function showBroker(data) {
  const b = document.getElementById("broker");
  const broker = data.broker;
  if (broker.connected) { b.hidden = true; return; }
  b.hidden = false;
  b.textContent = "Station status unknown since " + utc(broker.unknownSince) + " UTC: the MQTT broker " +
    (broker.problem || "is not connected") + ". Archive data below is current; states are the last known.";
}
function showClock(data, failed) {
  document.getElementById("clock").textContent = failed
    ? "cannot reach zuva-web (" + failed + "); showing the last answer"
    : "updated " + utc(data.now) + " UTC";
}

// ---- the status page ----
const COLUMNS = [
  ["State", r => r.state],
  ["Last second (UTC)", r => utc(r.lastSecond)],
  ["Lag", r => lag(r.lag), true],
  ["Today", r => pct(r.completeness), true],
  ["Gaps", r => whole(r.gapsToday), true],
  ["Disk", r => r.diskDaysLeft === null ? "–" : num(r.diskDaysLeft, 1, " d"), true],
  ["Clock", r => r.clockOffsetSeconds === null ? "–" : num(r.clockOffsetSeconds, 3, " s"), true],
  ["Waiting", r => whole(r.mqttBacklog), true],
];

function renderStatus(data) {
  document.title = data.title;
  const body = document.querySelector("#stations tbody");
  body.replaceChildren();
  const counts = { red: 0, amber: 0, unknown: 0, green: 0 };
  for (const r of data.stations) {
    counts[r.level]++;
    const tr = el("tr", { class: "lvl-" + r.level, "data-code": r.code, "data-level": r.level });
    const first = el("td", { class: "code" });
    first.append(el("span", { class: "dot" }));
    const a = el("a", { href: "/station/" + r.code }, r.code);
    first.append(a);
    if (r.name) first.append(el("span", { class: "name" }, r.name));
    if (r.reasons.length) first.append(el("span", { class: "why" }, r.reasons.join("; ")));
    tr.append(first);
    for (const [label, f, numeric] of COLUMNS)
      tr.append(el("td", { "data-label": label, class: numeric ? "num" : "" }, f(r)));
    body.append(tr);
  }
  const s = data.stations.length;
  document.getElementById("summary").textContent = s === 0 ? "No station in the archive and none has published a status yet." :
    s + " stations: " + counts.red + " need attention now, " + counts.amber + " need a look, " +
    counts.green + " are well" + (counts.unknown ? ", " + counts.unknown + " unknown" : "") + ".";
  document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
}

async function refreshStatus() {
  try {
    const data = await getJson("/api/stations");
    renderStatus(data);
    showBroker(data);
    showClock(data);
  } catch (e) {
    showClock(null, e.message);
  }
}

// ---- the station page ----
const COLOURS = { X: "#1565c0", Y: "#2e7d32", Z: "#6a1b9a" };

function renderFacts(data, code) {
  const r = data.stations.find(s => s.code === code);
  const card = document.getElementById("status");
  const facts = document.getElementById("facts");
  facts.replaceChildren();
  if (!r) { card.className = "card lvl-unknown"; facts.append(el("dt", {}, "Status"), el("dd", {}, "unknown station")); return; }
  card.className = "card lvl-" + r.level;
  card.dataset.level = r.level;
  document.getElementById("name").textContent = r.name || "";
  const rows = [
    ["State", r.state + (r.reasons.length ? " (" + r.reasons.join("; ") + ")" : "")],
    ["Last second", utc(r.lastSecond) + " UTC"], ["Lag", lag(r.lag)],
    ["Today, one-second", pct(r.completeness)], ["Today, one-minute", pct(r.completenessMinute)],
    ["Gaps today", whole(r.gapsToday)], ["Seconds recorded", whole(r.secondsRecorded)],
    ["Seconds missing", whole(r.secondsMissing)], ["Samples filled", whole(r.samplesFilled)],
    ["Frame errors", whole(r.frameErrors)], ["Disk days left", num(r.diskDaysLeft, 1)],
    ["Clock offset", num(r.clockOffsetSeconds, 3, " s")], ["Messages waiting", whole(r.mqttBacklog)],
    ["Port", r.port || "–"], ["Status taken", utc(r.statusTime) + " UTC"],
  ];
  if (r.version) rows.push(["Version", r.version]);
  for (const [k, v] of rows) facts.append(el("dt", {}, k), el("dd", {}, v));
}

function niceTicks(lo, hi, n) {
  const span = hi - lo || 1, raw = span / n, mag = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map(m => m * mag).find(s => span / s <= n) || 10 * mag;
  const out = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + 1e-9; v += step) out.push(v);
  return out;
}

// One component over a time range: a line broken where values are missing, the time
// axis in UTC, and the value under the pointer.
function drawPlot(box, element, times, values, fromMs, toMs, tickMs) {
  const W = 800, H = 170, L = 70, R = 12, T = 20, B = 24;
  const s = svg("svg", { viewBox: `0 0 ${W} ${H}`, role: "img", "aria-label": element + " plot" });
  const wrap = el("div", { class: "plot", "data-element": element });
  wrap.append(s);
  box.append(wrap);
  const xs = t => L + (t - fromMs) / (toMs - fromMs) * (W - L - R);
  let lo = Infinity, hi = -Infinity;
  for (const v of values) if (v !== null) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  s.append(svg("text", { x: 4, y: 14, class: "label" }, element + " (nT)"));
  for (let t = Math.ceil(fromMs / tickMs) * tickMs; t <= toMs; t += tickMs) {
    const x = xs(t);
    s.append(svg("line", { x1: x, x2: x, y1: T, y2: H - B, class: "grid" }));
    s.append(svg("text", { x: x, y: H - 8, "text-anchor": "middle" }, hhmmss(t).substr(0, 5)));
  }
  s.append(svg("line", { x1: L, x2: L, y1: T, y2: H - B, class: "axis" }));
  s.append(svg("line", { x1: L, x2: W - R, y1: H - B, y2: H - B, class: "axis" }));
  if (lo === Infinity) {
    s.append(svg("text", { x: (L + W) / 2, y: H / 2, "text-anchor": "middle", class: "empty" }, "no values in this range"));
    return 0;
  }
  if (hi - lo < 1) { lo -= 0.5; hi += 0.5; }
  const pad = (hi - lo) * 0.05; lo -= pad; hi += pad;
  const ys = v => T + (hi - v) / (hi - lo) * (H - T - B);
  for (const v of niceTicks(lo, hi, 4)) {
    s.append(svg("line", { x1: L, x2: W - R, y1: ys(v), y2: ys(v), class: "grid" }));
    s.append(svg("text", { x: L - 4, y: ys(v) + 4, "text-anchor": "end" }, v.toFixed(hi - lo < 10 ? 1 : 0)));
  }
  let d = "", pen = false;
  for (let i = 0; i < times.length; i++) {
    const v = values[i];
    if (v === null) { pen = false; continue; }
    d += (pen ? "L" : "M") + xs(times[i]).toFixed(1) + " " + ys(v).toFixed(1);
    pen = true;
  }
  s.append(svg("path", { d: d, class: "trace", stroke: COLOURS[element] || "#333" }));
  const cursor = svg("line", { y1: T, y2: H - B, class: "cursor", visibility: "hidden" });
  const readout = svg("text", { x: W - R, y: 14, "text-anchor": "end", class: "readout" });
  s.append(cursor, readout);
  const hit = svg("rect", { x: L, y: T, width: W - L - R, height: H - T - B, fill: "transparent" });
  s.append(hit);
  const show = ev => {
    const p = ev.touches ? ev.touches[0] : ev;
    const rect = s.getBoundingClientRect();
    const x = (p.clientX - rect.left) / rect.width * W;
    const t = fromMs + (x - L) / (W - L - R) * (toMs - fromMs);
    let i = 0, lo2 = 0, hi2 = times.length - 1;
    while (lo2 <= hi2) { const m = (lo2 + hi2) >> 1; if (times[m] < t) lo2 = m + 1; else hi2 = m - 1; }
    i = Math.min(times.length - 1, Math.max(0, lo2));
    if (i > 0 && Math.abs(times[i - 1] - t) < Math.abs(times[i] - t)) i--;
    cursor.setAttribute("x1", xs(times[i])); cursor.setAttribute("x2", xs(times[i]));
    cursor.setAttribute("visibility", "visible");
    readout.textContent = hhmmss(times[i]) + " UTC  " + element + " " +
      (values[i] === null ? "missing" : values[i].toFixed(2) + " nT");
  };
  hit.addEventListener("mousemove", show);
  hit.addEventListener("touchmove", show, { passive: true });
  hit.addEventListener("mouseleave", () => { cursor.setAttribute("visibility", "hidden"); readout.textContent = ""; });
  return 1;
}

async function drawRange(code, boxId, periodS, spanS, tickMs) {
  const box = document.getElementById(boxId);
  const stepMs = periodS * 1000;
  const toMs = Math.floor(Date.now() / stepMs) * stepMs;
  const fromMs = toMs - (spanS - periodS) * 1000;
  const url = "/ws/data/?id=" + encodeURIComponent(code) + "&format=json&elements=X,Y,Z&sampling_period=" + periodS +
    "&starttime=" + new Date(fromMs).toISOString() + "&endtime=" + new Date(toMs).toISOString();
  let data;
  try {
    data = await getJson(url);
  } catch (e) {
    box.replaceChildren(el("p", { class: "muted" }, "No data: " + e.message));
    return;
  }
  const times = data.times.map(t => Date.parse(t));
  box.replaceChildren();
  let drawn = 0;
  for (const v of data.values) drawn += drawPlot(box, v.id, times, v.values, fromMs, toMs, tickMs);
  box.dataset.drawn = String(drawn);
}

async function refreshStation(code) {
  try {
    const data = await getJson("/api/stations");
    renderFacts(data, code);
    showBroker(data);
    showClock(data);
  } catch (e) {
    showClock(null, e.message);
  }
}

async function plotStation(code) {
  await Promise.all([drawRange(code, "hour", 1, 3600, 10 * 60000), drawRange(code, "day", 60, 86400, 3 * 3600000)]);
  document.body.dataset.plotted = String(Number(document.body.dataset.plotted || 0) + 1);
}

document.addEventListener("DOMContentLoaded", () => {
  const page = document.body.dataset.page;
  if (page === "status") {
    refreshStatus();
    setInterval(refreshStatus, REFRESH_MS);
  } else if (page === "station") {
    const code = document.body.dataset.code;
    refreshStation(code);
    plotStation(code);
    setInterval(() => refreshStation(code), REFRESH_MS);
    setInterval(() => plotStation(code), 30000);
  }
});
