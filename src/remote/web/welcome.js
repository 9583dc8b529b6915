import { accessText, errorText, live, runText, withToken } from "./page.js";

const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

document.getElementById("access").textContent = accessText();
document.getElementById("controlLink").href = withToken("/control");

live((state) => {
  const id = state.identity;
  show("title", `${id.maker} ${id.model} Pulse Generator`);
  document.title = `${id.model} Pulse Generator`;
  show("model", id.model);
  show("serialNumber", String(id.serialNumber));
  show("firmware", id.firmware);
  show("fpga", id.fpga);
  show("port", id.port);
  show("scpi", id.scpi ?? "off");
  show("program", `${id.program} ${id.version}`);
  show("runState", runText(state.status));
  show("errorState", errorText(state.status));
});
