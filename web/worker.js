// A worker: checks the files the page reads and hands over, one after
// another, with the WebAssembly core, and sends each file's reports back
// as it is done.
"use strict";
const ready = KavroModule();
// First of all, what the engine reads and reports.
ready.then((core) => self.postMessage({ facts: JSON.parse(core.UTF8ToString(core._kavro_facts())) }));

// A Zip-Code set as the engine takes it: for parts 1 to 5, a four-byte
// length (0xFFFFFFFF for a part not given) and the bytes.
function setOf(parts) {
  const set = new Uint8Array(parts.reduce((sum, part) => sum + 4 + (part === null ? 0 : part.length), 0));
  const view = new DataView(set.buffer);
  let at = 0;
  for (const part of parts) {
    view.setUint32(at, part === null ? 0xFFFFFFFF : part.length, true);
    at += 4;
    if (part !== null) {
      set.set(part, at);
      at += part.length;
    }
  }
  return set;
}

function check(core, batch, entry, bytes, header) {
  const nameSize = core.lengthBytesUTF8(entry.name) + 1;
  const name = core._malloc(nameSize);
  core.stringToUTF8(entry.name, name, nameSize);
  const data = core._malloc(Math.max(1, bytes.length));
  core.HEAPU8.set(bytes, data);
  core._kavro_check(name, data, bytes.length);
  core._free(data);
  core._free(name);
  self.postMessage({
    batch,
    index: entry.index,
    json: core.UTF8ToString(core._kavro_json()),
    csv: core.UTF8ToString(core._kavro_csv()),
    operands: JSON.parse(core.UTF8ToString(core._kavro_operands())),
    bars: JSON.parse(core.UTF8ToString(core._kavro_bars())),
    header,
  });
}

// The files of the page's last choice, in turn; an earlier choice's are
// dropped.
let current = 0;
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { batch, index, name, set, buffers } = event.data;
  current = batch;
  queue = queue.then(async () => {
    if (current !== batch) return;
    const core = await ready;
    const header = core.UTF8ToString(core._kavro_csv_header());
    const parts = buffers.map((buffer) => (buffer === null ? null : new Uint8Array(buffer)));
    check(core, batch, { index, name }, set ? setOf(parts) : parts[0], header);
  }).catch((error) => setTimeout(() => { throw error; }));
};
