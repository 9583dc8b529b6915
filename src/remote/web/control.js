// The control page: built from the setting table's rows the server hands
// over (captions, limits, lists, where each setting sits), kept current by
// the states the server pushes, and every edit sent as one request.
import { accessText, api, errorText, live, runText, token, withToken } from "./page.js";

const $ = (id) => document.getElementById(id);
const message = (text) => {
  $("message").textContent = text;
};

// Sections of the table, by number: Plus page, its boxes, T0, T0's duty
// cycle, the external input, a channel, a channel's output stage.
const S = { plus: 0, shot: 1, periodCounter: 2, syncUpdate: 3, system: 4, systemDuty: 5, external: 6, channel: 7, output: 8 };

const controls = []; // {row, channel, element, set(value), editing}
let table = null;
let state = null;
let diagramOf = "";
let diagramVersion = 0;

function fieldset(parent, title, className = "") {
  const box = document.createElement("fieldset");
  if (className) box.className = className;
  const legend = document.createElement("legend");
  legend.textContent = title;
  box.append(legend);
  parent.append(box);
  return box;
}

function shown(row, value) {
  if (value === null || value === undefined) return "";
  if (row.kind === "real") return Number(value).toFixed(row.decimals);
  return String(Math.round(value));
}

async function edit(control, value) {
  const { row, channel } = control;
  const body = row.channel ? { value, channel } : { value };
  const answer = await api("PUT", `/api/settings/${row.name}`, body);
  control.editing = false;
  if (answer.ok) {
    message("");
  } else {
    message(`${control.name}: ${answer.body?.error ?? `refused (${answer.status})`}`);
  }
  applyState();
}

function addControl(parent, row, channel) {
  const name = row.accessible[row.channel ? channel - 1 : 0];
  const field = document.createElement("div");
  field.className = "field";
  const label = document.createElement("label");
  label.textContent = row.caption;
  field.append(label);
  const control = { row, channel, name, editing: false };
  let element;
  if (row.kind === "flag") {
    element = document.createElement("input");
    element.type = "checkbox";
    element.addEventListener("change", () => edit(control, element.checked));
    control.set = (v) => {
      element.checked = v === 1;
    };
    field.prepend(element);
  } else if (row.kind === "list") {
    element = document.createElement("select");
    row.items.forEach((item, index) => element.append(new Option(item, String(index))));
    element.addEventListener("change", () => edit(control, Number(element.value)));
    control.set = (v) => {
      element.value = String(Math.round(v));
    };
    field.append(element);
  } else if (row.kind === "mask") {
    element = document.createElement("div");
    element.setAttribute("role", "group");
    const boxes = row.items.map((item, bit) => {
      const box = document.createElement("input");
      box.type = "checkbox";
      box.setAttribute("aria-label", `${name} ${item}`);
      box.addEventListener("change", () => {
        const mask = boxes.reduce((m, b, i) => (b.checked ? m | (1 << i) : m), 0);
        edit(control, mask);
      });
      const itemLabel = document.createElement("label");
      itemLabel.append(box, item);
      element.append(itemLabel);
      return box;
    });
    control.boxes = boxes;
    control.set = (v) => boxes.forEach((b, i) => {
      b.checked = (Math.round(v) & (1 << i)) !== 0;
    });
    field.append(element);
  } else {
    element = document.createElement("input");
    element.type = "text";
    element.inputMode = "decimal";
    element.autocomplete = "off";
    element.spellcheck = false;
    element.addEventListener("input", () => {
      control.editing = true;
    });
    element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        control.editing = false;
        applyState();
      }
    });
    element.addEventListener("change", () => {
      const text = element.value.trim();
      // An emptied field is no edit: it waits for the value.
      if (text === "") {
        control.editing = true;
        return;
      }
      const number = Number(text);
      edit(control, text !== "" && Number.isFinite(number) ? number : text);
    });
    control.set = (v) => {
      if (!control.editing) element.value = shown(row, v);
    };
    element.title = `${row.minimum} to ${row.maximum}`;
    field.append(element);
  }
  element.setAttribute("aria-label", name);
  element.id = `${row.name}${row.channel ? channel : ""}`;
  label.htmlFor = element.id;
  control.element = element;
  controls.push(control);
  parent.append(field);
}

function build() {
  const root = $("settings");
  root.replaceChildren();
  const rowsOf = (section) => table.rows.filter((row) => row.section === section);
  if (state.identity.plus) {
    const plus = fieldset(root, table.sections[S.plus], "page");
    for (const section of [S.shot, S.periodCounter, S.syncUpdate]) {
      const box = fieldset(plus, table.sections[section]);
      rowsOf(section).forEach((row) => addControl(box, row, 0));
    }
    rowsOf(S.plus).forEach((row) => addControl(fieldset(plus, row.caption), row, 0));
  }
  const system = fieldset(root, table.sections[S.system], "page");
  rowsOf(S.system).forEach((row) => addControl(system, row, 0));
  const duty = fieldset(system, table.sections[S.systemDuty]);
  rowsOf(S.systemDuty).forEach((row) => addControl(duty, row, 0));
  const external = fieldset(root, table.sections[S.external], "page");
  rowsOf(S.external).forEach((row) => addControl(external, row, 0));
  table.channels.forEach((title, index) => {
    const channel = index + 1;
    const page = fieldset(root, title, "page channel");
    rowsOf(S.channel).forEach((row) => addControl(page, row, channel));
    const output = rowsOf(S.output).filter((row) => state.settings[row.name][index] !== null);
    if (output.length) {
      const stage = fieldset(page, table.sections[S.output]);
      output.forEach((row) => addControl(stage, row, channel));
    }
  });
  root.setAttribute("aria-busy", "false");
}

function applyState() {
  if (!state || !table) return;
  for (const control of controls) {
    const { row, channel } = control;
    const at = (map) => (row.channel ? map[row.name][channel - 1] : map[row.name]);
    const value = at(state.settings);
    if (value !== null && value !== undefined) control.set(value);
    const enabled = token !== "" && at(state.enabled) === true && !state.status.away;
    if (control.boxes) control.boxes.forEach((b) => (b.disabled = !enabled));
    else control.element.disabled = !enabled;
  }
  const status = state.status;
  $("runState").textContent = runText(status);
  $("errorState").textContent = errorText(status);
  $("shotCount").textContent = status.shotCountText ?? "";
  $("measuredPeriod").textContent = status.measuredPeriodText ?? "";
  for (const id of ["runButton", "stopButton", "refreshButton", "storeButton", "recallButton", "binSelect"])
    $(id).disabled = token === "" || status.away;
  // The diagram is drawn again whenever a setting changed.
  const settings = JSON.stringify(state.settings);
  if (settings !== diagramOf) {
    diagramOf = settings;
    diagramVersion += 1;
    $("diagram").src = `/api/diagram.svg?v=${diagramVersion}`;
  }
}

async function command(path, what) {
  const answer = await api("POST", path);
  message(answer.ok ? "" : `${what}: ${answer.body?.error ?? `refused (${answer.status})`}`);
}

async function start() {
  $("access").textContent = accessText();
  $("welcomeLink").href = withToken("/");
  $("runButton").addEventListener("click", () => command("/api/run", "Run"));
  $("stopButton").addEventListener("click", () => command("/api/stop", "Stop"));
  $("refreshButton").addEventListener("click", () => command("/api/refresh", "Refresh"));
  $("storeButton").addEventListener("click", () => command(`/api/store/${$("binSelect").value}`, "Store"));
  $("recallButton").addEventListener("click", () => command(`/api/recall/${$("binSelect").value}`, "Recall"));
  const answer = await api("GET", "/api/table");
  if (!answer.ok) {
    message(`The settings cannot be read: ${answer.body?.error ?? answer.status}`);
    return;
  }
  table = answer.body;
  table.bins.forEach((bin) => $("binSelect").append(new Option(bin === 0 ? "0 (defaults)" : String(bin), String(bin))));
  let built = false;
  live(
    (pushed) => {
      state = pushed;
      $("title").textContent = `${state.identity.model} Pulse Generator`;
      if (!built) {
        build();
        built = true;
      }
      applyState();
    },
    (connected) => {
      $("connection").textContent = connected ? "" : "Reconnecting…";
    },
  );
}

start();
