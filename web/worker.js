// The worker: checks the files the page sends, one after another, with the
// WebAssembly core, and sends each file's reports back as it is done.
"use strict";
const ready = KavroModule();
// First of all, what the engine reads and reports.
ready.then((core) => self.postMessage({ facts: JSON.parse(core.UTF8ToString(core._kavro_facts())) }));
self.onmessage = async (event) => {
  const core = await ready;
  const header = core.UTF8ToString(core._kavro_csv_header());
  for (const file of event.data.files) {
    const bytes = new Uint8Array(file.bytes);
    const nameSize = core.lengthBytesUTF8(file.name) + 1;
    const name = core._malloc(nameSize);
    core.stringToUTF8(file.name, name, nameSize);
    const data = core._malloc(Math.max(1, bytes.length));
    core.HEAPU8.set(bytes, data);
    core._kavro_check(name, data, bytes.length);
    core._free(data);
    core._free(name);
    self.postMessage({
      index: file.index,
      json: core.UTF8ToString(core._kavro_json()),
      csv: core.UTF8ToString(core._kavro_csv()),
      operands: JSON.parse(core.UTF8ToString(core._kavro_operands())),
      bars: JSON.parse(core.UTF8ToString(core._kavro_bars())),
      header,
    });
  }
  self.postMessage({ done: event.data.batch });
};
