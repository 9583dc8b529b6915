// What both pages share: the access token of the page's address, requests
// to the API with it, and the live updates over the WebSocket.

// The token comes with the address the server printed; the page keeps it in
// memory and hands it on in its own links. Without it the page only shows.
export const token = new URLSearchParams(location.search).get("token") || "";

export function withToken(path) {
  return token ? `${path}?token=${encodeURIComponent(token)}` : path;
}

// A request to the API; resolves to {ok, status, body} and never throws for
// an answer the server gave.
export async function api(method, path, body) {
  const headers = {};
  if (token) headers["X-Access-Token"] = token;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  try {
    const response = await fetch(path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
    });
    let parsed = null;
    try {
      parsed = await response.json();
    } catch {
      parsed = null;
    }
    return { ok: response.ok, status: response.status, body: parsed };
  } catch (error) {
    return { ok: false, status: 0, body: { error: `the server cannot be reached (${error.message})` } };
  }
}

// Calls onState with every state the server pushes (the first at once), and
// onConnected(true/false) as the connection comes and goes; reconnects.
export function live(onState, onConnected = () => {}) {
  const open = () => {
    const socket = new WebSocket(`ws://${location.host}/live`);
    socket.addEventListener("open", () => onConnected(true));
    socket.addEventListener("message", (event) => onState(JSON.parse(event.data)));
    socket.addEventListener("close", () => {
      onConnected(false);
      setTimeout(open, 1000);
    });
  };
  open();
}

export function accessText() {
  return token
    ? "You can change the generator from this page."
    : "Read-only: open the address with its access token (…/?token=…) to change the generator.";
}

// The texts of the status line, from the server's status.
export function runText(status) {
  if (status.away) return "Not answering";
  if (!status.known) return "…";
  return status.running ? "Running" : "Stopped";
}

export function errorText(status) {
  if (status.away) return "The generator stopped answering";
  if (!status.known) return "…";
  if (status.error === null) return "Not reported by this firmware";
  if (status.error === 0) return "No error";
  return status.error.text;
}
