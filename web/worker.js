// A worker: reads the slices of files the page sends, one slice at a time,
// checks their files one after another with the WebAssembly core, and
// sends each file's reports back as it is done.
"use strict";
const ready = KavroModule();
// First of all, what the engine reads and reports.
ready.then((core) => self.postMessage({ facts: JSON.parse(core.UTF8ToString(core._kavro_facts())) }));

// A Zip-Code set as the engine takes it: for parts 1 to 5, a four-byte
// length (0xFFFFFFFF for a part not given) and the bytes.
function setOf(bytes, sizes) {
  const set = new Uint8Array(sizes.reduce((sum, size) => sum + 4 + (size === null ? 0 : size), 0));
  const view = new DataView(set.buffer);
  let at = 0, from = 0;
  for (const size of sizes) {
    view.setUint32(at, size === null ? 0xFFFFFFFF : size, true);
    at += 4;
    if (size !== null) {
      set.set(bytes.subarray(from, from + size), at);
      at += size;
      from += size;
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

// The slices of the page's last choice, in turn; an earlier choice's are
// dropped.
let current = 0;
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { batch, blob, entries } = event.data;
  current = batch;
  // A slice that fails (its files gone since they were chosen) fails as
  // an error of the worker, and the slices after it are still checked.
  queue = queue.then(async () => {
    if (current !== batch) return;
    const core = await ready;
    const header = core.UTF8ToString(core._kavro_csv_header());
    const all = new Uint8Array(await blob.arrayBuffer());
    let at = 0;
    for (const entry of entries) {
      if (current !== batch) return;
      const size = entry.sizes.reduce((sum, part) => sum + (part === null ? 0 : part), 0);
      const bytes = all.subarray(at, at + size);
      at += size;
      check(core, batch, entry, entry.set ? setOf(bytes, entry.sizes) : bytes, header);
    }
  }).catch((error) => setTimeout(() => { throw error; }));
};
